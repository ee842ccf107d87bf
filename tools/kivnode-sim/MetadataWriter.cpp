/*
 * Turns the values a node published into JSON lines, one per published value. MetadataWriter
 * receives each completed frame and writes the values tied to a request first, then the
 * unattributed ones. MetadataLine builds the object, and PublishedValues picks the element type by
 * which Decode cuts the raw bytes.
 */
#include "tools/kivnode-sim/MetadataWriter.h"

#include <cstring>

#include "platform/chi/Chi.h"
#include "sim/host/SimVendorTagRegistry.h"

namespace KivNodeSim {
namespace {

using nlohmann::json;

// Copies each element out with memcpy because the byte buffer need not be aligned for T. Leftover
// bytes are ignored: 10 bytes read as int32_t give 2 values. Empty input gives [], not null.
template <typename T> json Decode(const std::vector<uint8_t>& bytes)
{
    json values = json::array();
    for (size_t at = 0; at + sizeof(T) <= bytes.size(); at += sizeof(T)) {
        T value;
        std::memcpy(&value, bytes.data() + at, sizeof(T));
        values.push_back(value);
    }
    return values;
}

// Must agree with the types chosen in PublishedValues, or PublishedValueCount would differ from
// the length of the decoded array.
size_t ValueSize(uint8_t type)
{
    switch (type) {
    case ChiTagTypeInt32:
    case ChiTagTypeFloat:
    case ChiTagTypeRational: // numerator, denominator pairs, each its own value
        return 4;
    case ChiTagTypeInt64:
    case ChiTagTypeDouble:
        return 8;
    default:
        return 1;
    }
}

} // namespace

json PublishedValues(const PublishedValue& v)
{
    switch (v.type) {
    case ChiTagTypeInt32:
    case ChiTagTypeRational:
        return Decode<int32_t>(v.bytes);
    case ChiTagTypeFloat:
        return Decode<float>(v.bytes);
    case ChiTagTypeInt64:
        return Decode<int64_t>(v.bytes);
    case ChiTagTypeDouble:
        return Decode<double>(v.bytes);
    default:
        return Decode<uint8_t>(v.bytes);
    }
}

size_t PublishedValueCount(const PublishedValue& value)
{
    return value.bytes.size() / ValueSize(value.type);
}

json MetadataLine(const PublishedValue& value, uint32_t frame, uint32_t instance)
{
    json line = {{"request", value.requestId},
                 {"tag", value.name},
                 {"hostId", KivSim::SimHostIdText(value.hostId)},
                 {"type", KivSim::SimTagTypeName(value.type)},
                 {"count", value.count},
                 {"values", PublishedValues(value)}};
    // Instance 0 marks a value no request was being served for, so both fields are left out.
    if (instance != 0) {
        // The request the host was serving when the node published this.
        line["instance"] = instance;
        line["frame"]    = frame;
    }
    return line;
}

bool MetadataWriter::Open(const std::string& file, std::string* error)
{
    return m_file.Open(file, error);
}

void MetadataWriter::OnFrame(const CompletedFrame& frame)
{
    // Without an open file frames are passed over silently.
    if (!m_file.IsOpen()) {
        return;
    }
    std::ostream& out = m_file.Out();
    for (const RequestRecord& r : frame.requests) {
        for (const PublishedValue& v : r.published) {
            out << MetadataLine(v, r.frame, r.instance).dump() << "\n";
        }
    }
    for (const PublishedValue& v : frame.unattributed) {
        out << MetadataLine(v, 0, 0).dump() << "\n";
    }
}

bool MetadataWriter::Close(std::string* error)
{
    return m_file.Close(error);
}

} // namespace KivNodeSim
