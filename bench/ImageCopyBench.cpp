// The copy fallback beside the copies it is made of, for two-plane NV12
// images (luma and half-height interleaved chroma, format code 4) at 1080p
// and 4K, with equal layouts and with an input whose rows are wider and
// taller than the output's:
//   kiv     KIVNode::CopyImage, description, checks, cache calls and pixels
//   memcpy  one memcpy per plane of exactly the bytes CopyImage moves
//   rows    a bare loop of one memcpy per row over the same rows
// The peer of CopyImage is memcpy for equal layouts (it copies whole planes
// there) and the row loop for unequal ones. The three run in rounds, each
// copy timed on its own, and the figures are medians over the rounds. The node logs at its release
// levels (no VERBOSE), and the host's cache operation does nothing, so the
// figures are the node's own cost. At the end the program prints kiv / peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/FigureReporter.h"
#include "feature/node/KIVNode/KIVNode.h"
#include "platform/chi/ChiLog.h"
#include "sim/host/SimImageList.h"
#include "tests/support/KIVNodeTestPeer.h"

using KivTest::KIVNodeTestPeer;

namespace {

using Kiv::Adapter::Node::KIVNode;
using KivSim::SimImageList;
using KivSim::SimImageShape;

struct Layout {
    const char* name;
    uint32_t width, height;
    uint32_t outStride, outSlice;
    uint32_t inStride, inSlice;
};

constexpr Layout kLayouts[] = {
    {"1080p/equal", 1920, 1080, 1920, 1088, 1920, 1088},
    {"1080p/unequal", 1920, 1080, 1920, 1088, 2048, 1152},
    {"4K/equal", 3840, 2160, 3840, 2176, 3840, 2176},
    {"4K/unequal", 3840, 2160, 3840, 2176, 4096, 2304},
};

CDKResult NoCacheOp(CHINODEBUFFERHANDLE, uint32_t, uint32_t)
{
    return CDKResultSuccess;
}

// One input and one output of the layout, the input filled with a pattern.
struct Images {
    explicit Images(const Layout& layout)
        : in(SimImageShape::Of(ChiFormatUBWCNV12, layout.width, layout.height, layout.inStride,
                               layout.inSlice)),
          out(SimImageShape::Of(ChiFormatUBWCNV12, layout.width, layout.height, layout.outStride,
                                layout.outSlice)),
          pristineOut(*out.List())
    {
        in.FillPattern(1);
    }
    // CopyImage leaves the input's description in the output; every run starts from the output's own.
    void ResetOutput() { *out.List() = pristineOut; }

    bool Equal() const
    {
        return in.Shape().stride == out.Shape().stride && in.Shape().sliceHeight == out.Shape().sliceHeight;
    }
    uint32_t Rows() const { return std::min(in.Shape().height, out.Shape().height); }
    uint32_t RowLength() const { return std::min(in.Shape().stride, out.Shape().stride); }

    SimImageList in;
    SimImageList out;
    ChiImageList pristineOut;
};

// The three copies of one layout, each moving the same bytes between the
// same pages.
class Copies {
public:
    explicit Copies(const Layout& layout) : m_images(layout)
    {
        m_luma = m_images.Equal() ? m_images.in.PlaneSize(0) : size_t{m_images.Rows()} * m_images.RowLength();
        m_chroma =
            m_images.Equal() ? m_images.in.PlaneSize(1) : size_t{m_images.Rows() / 2} * m_images.RowLength();
    }

    size_t Bytes() const { return m_luma + m_chroma; }

    void Kiv()
    {
        m_images.ResetOutput();
        m_node.CopyImage(m_images.out.List(), m_images.in.List());
    }

    void Memcpy()
    {
        std::memcpy(m_images.out.Plane(0, 0), m_images.in.Plane(0, 0), m_luma);
        std::memcpy(m_images.out.Plane(0, 1), m_images.in.Plane(0, 1), m_chroma);
    }

    void Rows()
    {
        const size_t inStride  = m_images.in.Shape().stride;
        const size_t outStride = m_images.out.Shape().stride;
        const size_t length    = m_images.RowLength();
        const uint32_t rows    = m_images.Rows();
        for (uint32_t plane = 0; plane < 2; ++plane) {
            uint8_t* out      = m_images.out.Plane(0, plane);
            const uint8_t* in = m_images.in.Plane(0, plane);
            for (uint32_t row = 0; row < (plane == 0 ? rows : rows / 2); ++row) {
                std::memcpy(out + outStride * row, in + inStride * row, length);
            }
        }
    }

    const uint8_t* Output() { return m_images.out.Plane(0, 0); }

private:
    Images m_images;
    KIVNode m_node{KIVNodeTestPeer::Identity(256)};
    size_t m_luma   = 0;
    size_t m_chroma = 0;
};

double Median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples.empty() ? 0.0 : samples[samples.size() / 2];
}

// One iteration is a round of the three copies in a rotating order, each
// timed on its own, so that a change of load on the shared machine touches
// all three alike; the counters are the medians over the rounds.
void CopyRound(benchmark::State& state, const Layout* layout)
{
    using Clock = std::chrono::steady_clock;
    Copies copies(*layout);
    void (Copies::*const peers[])() = {&Copies::Kiv, &Copies::Memcpy, &Copies::Rows};
    std::vector<double> samples[3];
    uint64_t round = 0;
    for (auto _ : state) {
        double roundSeconds = 0;
        for (size_t i = 0; i < 3; ++i) {
            const size_t peer = (i + round) % 3;
            const auto start  = Clock::now();
            (copies.*peers[peer])();
            benchmark::DoNotOptimize(copies.Output());
            benchmark::ClobberMemory();
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            samples[peer].push_back(seconds * 1e6);
            roundSeconds += seconds;
        }
        state.SetIterationTime(roundSeconds);
        ++round;
    }
    const double kiv             = Median(samples[0]);
    const double memcpy          = Median(samples[1]);
    const double rows            = Median(samples[2]);
    state.counters["kiv_us"]     = kiv;
    state.counters["memcpy_us"]  = memcpy;
    state.counters["rows_us"]    = rows;
    state.counters["kiv/memcpy"] = memcpy > 0 ? kiv / memcpy : 0.0;
    state.counters["kiv/rows"]   = rows > 0 ? kiv / rows : 0.0;
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * 3 * copies.Bytes()));
}

void RegisterAll()
{
    for (const Layout& layout : kLayouts) {
        benchmark::RegisterBenchmark((std::string("NV12_") + layout.name).c_str(), CopyRound, &layout)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond)
            ->MinTime(2.0);
    }
}

// kiv / peer per layout, from the medians of the rounds.
void PrintRatios(const std::vector<Bench::RunFigures>& runs)
{
    std::printf("\nMedian microseconds per copy and kiv / peer (1.00: as fast as the peer)\n");
    std::printf("%-20s %9s %9s %9s %11s %9s %16s\n", "workload", "kiv", "memcpy", "rows", "kiv/memcpy",
                "kiv/rows", "kiv/peer");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
    for (const Bench::RunFigures& run : runs) {
        const double kiv    = run.Counter("kiv_us");
        const double memcpy = run.Counter("memcpy_us");
        const double rows   = run.Counter("rows_us");
        const bool equal    = run.function.find("unequal") == std::string::npos;
        const double peer   = equal ? memcpy : rows;
        std::printf("%-20s %9.1f %9.1f %9.1f %11.3f %9.3f %9.3f (%s)\n", run.function.c_str(), kiv, memcpy,
                    rows, ratio(kiv, memcpy), ratio(kiv, rows), ratio(kiv, peer), equal ? "memcpy" : "rows");
    }
}

} // namespace

int main(int argc, char** argv)
{
    g_chiNodeInterface.pCacheOps = NoCacheOp;
    g_enableChxLogs              = ChiLogLevelError | ChiLogLevelWarn | ChiLogLevelInfo;
    RegisterAll();
    return Bench::RunAndPrint(argc, argv, Bench::ConsoleOptions(), PrintRatios);
}
