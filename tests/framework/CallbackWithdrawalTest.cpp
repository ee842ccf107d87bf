// Withdrawing a callback while framework threads are about to call it: once
// the withdrawal returns, the callback is never entered again and no call of
// it is still running.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/kiv/KIVProxy.h"
#include "platform/kiv/NodeAdapter.h"
#include "sim/framework/SimFramework.h"
#include "tests/framework/FrameworkTestFrames.h"

namespace {

using Kiv::Adapter::Node::NodeAdapter;
using KivSim::SimFramework;
using KivSim::TransformScript;

using KivTest::MakeFrame;

// What a withdrawn owner would notice: a call that starts after the
// withdrawal returned, or one still running when it returned.
struct Witness {
    // Set by the test only after the withdrawal has returned, so a call that finds it true has
    // started too late.
    std::atomic<bool> withdrawn{false};
    // Calls currently between Enter and Leave; it must be 0 the moment a withdrawal returns.
    std::atomic<int> inside{0};
    std::atomic<int> calls{0};
    std::atomic<int> lateCalls{0};

    // Counts the call as running before looking at the flag. The counters are atomic because
    // framework threads and the test thread use them together.
    void Enter()
    {
        ++inside;
        ++calls;
        if (withdrawn.load()) {
            ++lateCalls;
        }
    }
    void Leave() { --inside; }
};

// The parameter is a time in milliseconds: how long the callback stays busy, or in the
// processed-frame test how long a return is delayed.
class CallbackWithdrawalTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SimFramework::Reset(); }
    void TearDown() override { SimFramework::Reset(); }
};

TEST_P(CallbackWithdrawalTest, BufferSupplyWithdrawnWhileTheFrameworkIsInsideIt)
{
    const auto hold = std::chrono::milliseconds(GetParam());
    NodeAdapter adapter;
    Witness witness;
    std::atomic<bool> entered{false};
    adapter.RegisterGetBufferCbKiv(256, [&] {
        witness.Enter();
        // Set after Enter and before the sleep, so the test thread starts the withdrawal while
        // this call is likely still inside.
        entered = true;
        std::this_thread::sleep_for(hold);
        witness.Leave();
        return std::shared_ptr<ZqCamera::Frame>();
    });
    ASSERT_TRUE(adapter.InitBridge(256, 0));
    ASSERT_TRUE(adapter.StartBridge(256));
    TransformScript script;
    // Makes a transform ask for an output buffer, which is what brings the framework into the
    // supply callback.
    script.requestOutput = true;
    SimFramework::SetTransformScript(256, script);

    std::thread caller([&] {
        // Several transforms keep requests coming around the withdrawal. They must succeed even
        // when no supplier is left.
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(adapter.TransformFrame(256, MakeFrame(i)), 0);
        }
    });
    while (!entered.load()) {
        std::this_thread::yield();
    }
    adapter.UnRegisterGetBufferCb(256, QvKiv::KIV_STREAM_TYPE_1);
    EXPECT_EQ(witness.inside.load(), 0);
    // Must come after the withdrawal has returned; set earlier, it would count calls that were
    // still allowed to start.
    witness.withdrawn = true;
    caller.join();
    // One more request after the thread has ended gives a wrongly kept callback a certain chance
    // to show up.
    EXPECT_EQ(SimFramework::RequestOutput(256), nullptr);
    EXPECT_EQ(witness.lateCalls.load(), 0);
    EXPECT_GE(witness.calls.load(), 1);
}

TEST_P(CallbackWithdrawalTest, ProcessedFramesStopAtTheWithdrawalEvenWhileReturnsAreDue)
{
    NodeAdapter adapter;
    Witness witness;
    adapter.RegisterProccessCb(259, [&](std::shared_ptr<ZqCamera::Frame>) {
        witness.Enter();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        witness.Leave();
    });
    ASSERT_TRUE(adapter.InitBridge(259, 0));
    ASSERT_TRUE(adapter.StartBridge(259));
    TransformScript script;
    // Delayed returns mean that frames already accepted can still be due when the callback is
    // withdrawn.
    script.returnDelay = std::chrono::milliseconds(GetParam());
    SimFramework::SetTransformScript(259, script);

    std::atomic<bool> stop{false};
    std::thread caller([&] {
        for (int i = 0; !stop.load(); ++i) {
            adapter.TransformFrame(259, MakeFrame(i));
        }
    });
    // Three calls show that returns are flowing, so the withdrawal lands in a running stream and
    // not before it.
    while (witness.calls.load() < 3) {
        std::this_thread::yield();
    }
    adapter.UnRegisterProccessCb(259);
    EXPECT_EQ(witness.inside.load(), 0);
    witness.withdrawn = true;
    // Stopped only after the withdrawal, so the caller thread keeps sending frames throughout it.
    stop              = true;
    caller.join();
    // Returns still pending must play out before lateCalls is read, or a late one could slip in
    // after the check.
    SimFramework::WaitBridgesIdle();
    EXPECT_EQ(witness.lateCalls.load(), 0);
}

TEST_P(CallbackWithdrawalTest, EventCallbackWithdrawnDuringAStreamOfEvents)
{
    std::shared_ptr<Kiv::IEventClient> client =
        Kiv::Adapter::Common::KIVProxy::GetInstance()->GetEventAgency(-1)->CreateEventClient("KIVNode");
    ASSERT_TRUE(client);
    Witness witness;
    const auto hold = std::chrono::milliseconds(GetParam());
    client->SetEventCallback([&](std::shared_ptr<Kiv::IEvent>) {
        witness.Enter();
        std::this_thread::sleep_for(hold);
        witness.Leave();
        return 0;
    });
    ASSERT_EQ(client->SubscribeEvents({0x2002}), 0);
    std::atomic<bool> stop{false};
    std::thread producer([&] {
        while (!stop.load()) {
            SimFramework::PostEvent(SimFramework::MakeMetaEvent(0x2002, ZqCamera::EventMeta{}));
            // Events are posted up to once per 0.1 ms, so up to 50 can arrive during one 5 ms
            // callback and the withdrawal meets a backlog.
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    while (witness.calls.load() < 3) {
        std::this_thread::yield();
    }
    // Setting a null callback is the withdrawal here. It has to wait for a running call, because
    // the lambda uses locals of this test by reference.
    client->SetEventCallback(nullptr);
    EXPECT_EQ(witness.inside.load(), 0);
    witness.withdrawn = true;
    stop              = true;
    producer.join();
    // Lets the events left in the backlog be delivered, so that a late call would be counted
    // before the check.
    SimFramework::WaitEventsDelivered();
    EXPECT_EQ(witness.lateCalls.load(), 0);
}

// Runs each parameterised test with 0, 1 and 5 ms, from almost no overlap to a callback that is
// nearly sure to be running.
INSTANTIATE_TEST_SUITE_P(HoldMilliseconds, CallbackWithdrawalTest, ::testing::Values(0, 1, 5));

// A withdrawal normally waits for running calls. Made from inside the callback, that wait would be
// for itself and never end, so this case must return at once.
TEST(CallbackSelfWithdrawalTest, ACallbackMayWithdrawItselfWithoutWaitingForItself)
{
    // This test has no fixture, so it resets the simulator itself at both ends.
    SimFramework::Reset();
    NodeAdapter adapter;
    int calls = 0;
    adapter.RegisterProccessCb(258, [&](std::shared_ptr<ZqCamera::Frame>) {
        ++calls;
        adapter.UnRegisterProccessCb(258);
    });
    EXPECT_TRUE(SimFramework::ReturnFrame(258, nullptr));
    // The first call removed the callback, so there is nothing left to take this frame.
    EXPECT_FALSE(SimFramework::ReturnFrame(258, nullptr));
    EXPECT_EQ(calls, 1);
    SimFramework::Reset();
}

} // namespace
