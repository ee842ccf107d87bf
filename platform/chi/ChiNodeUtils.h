#pragma once
// Helpers a node uses on top of the host's function table. They build the
// host's query records on the caller's stack, call through the table the
// caller passes, and never call an operation the table lacks: a missing
// operation reads as "no value" or an error code. Thread-safe: the helpers
// keep no state; what they read is the caller's table and the host's answer.
#include "platform/chi/Chi.h"

// One tag's value as the host answered a read: where it lies and how many
// elements of the tag's type the host says it holds. A value is only as long
// as its count says; a reader that needs more must treat it as absent.
struct ChiTagValue {
    const void* pData = nullptr; // owned by the host; null: no value
    uint64_t count    = 0;       // elements of the tag's type (ChiTagData::dataSize)

    // The value when it holds at least `needed` elements, else null.
    const void* Holding(uint64_t needed) const
    {
        return (pData != nullptr && count >= needed) ? pData : nullptr;
    }
};

// The host's query record for one tag together with what it points at (the
// tag id, the tag data, the extra argument), so that the pointers hold for
// the call. The one builder of these records, for reads and writes alike,
// and the one answer to a read: a host that reports a failure gives no
// value, whatever pointer it left behind. Not copyable: the record points
// into the object.
class ChiOneTagQuery {
public:
    // A read of `tag` (pool flag included) for `number`; the tag data's size
    // is 0 and `extra` goes to the host by address.
    static ChiOneTagQuery Read(CHIHANDLE session, uint64_t number, uint32_t tag, ChiMetadataType type,
                               uint32_t extra)
    {
        return ChiOneTagQuery(false, session, number, tag, type, extra, nullptr, 0);
    }

    // A write of `count` elements at `data` (the host copies them during the
    // call and never writes them); the tag data's size is 48, no type, no extra.
    static ChiOneTagQuery Write(CHIHANDLE session, uint64_t number, uint32_t tag, const void* data,
                                uint64_t count)
    {
        return ChiOneTagQuery(true, session, number, tag, 0, 0, data, count);
    }

    ChiOneTagQuery(const ChiOneTagQuery&)            = delete;
    ChiOneTagQuery& operator=(const ChiOneTagQuery&) = delete;

    ChiMetadataInfo* Record() { return &m_info; }

    // The short record of the port-specific read, for the same tag and number.
    ChiPSMetadataInfo* PortRecord(uint32_t portId)
    {
        m_portInfo.portId = portId;
        return &m_portInfo;
    }

    // What a read answered, given the host's result.
    ChiTagValue Answer(CDKResult result) const
    {
        if (result != CDKResultSuccess || m_tagData.pData == nullptr) {
            return {};
        }
        return {m_tagData.pData, m_tagData.dataSize};
    }

private:
    ChiOneTagQuery(bool write, CHIHANDLE session, uint64_t number, uint32_t tag, ChiMetadataType type,
                   uint32_t extra, const void* data, uint64_t count)
        : m_tagId(tag), m_extra(extra)
    {
        m_tagData.size      = write ? sizeof(ChiTagData) : 0;
        m_tagData.requestId = number;
        m_tagData.pData     = const_cast<void*>(data);
        m_tagData.dataSize  = count;

        m_info.size         = sizeof(ChiMetadataInfo);
        m_info.hChiSession  = session;
        m_info.tagNum       = 1;
        m_info.pTagList     = &m_tagId;
        m_info.pTagData     = &m_tagData;
        m_info.metadataType = type;
        m_info.pPrivData    = write ? nullptr : &m_extra;

        m_portInfo.size        = sizeof(ChiPSMetadataInfo);
        m_portInfo.hChiSession = session;
        m_portInfo.tagNum      = 1;
        m_portInfo.pTagList    = &m_tagId;
        m_portInfo.pTagData    = &m_tagData;
    }

    uint32_t m_tagId;
    uint32_t m_extra;
    ChiTagData m_tagData{};
    ChiMetadataInfo m_info{};
    ChiPSMetadataInfo m_portInfo{};
};

class ChiNodeUtils {
public:
    // Value of one tag for `number` (request id or frame number, 0 for
    // usecase-wide values), read with the host's get-metadata operation; no
    // value when the host has none or reports a failure. `tag` may carry a
    // pool flag. `extra` is passed to the host by address.
    static ChiTagValue GetMetaData(uint64_t number, uint32_t tag, ChiMetadataType type,
                                   const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                                   uint32_t extra);

    // The same through the host's data-list operation.
    static ChiTagValue GetDataList(uint64_t number, uint32_t tag, ChiMetadataType type,
                                   const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession,
                                   uint32_t extra);

    // Port-specific value of a tag.
    static ChiTagValue GetPSMetaData(uint64_t number, uint32_t tag, uint32_t portId,
                                     const ChiNodeInterface* pChiNodeInterface, CHIHANDLE hChiSession);

    // Answers the host's vendor-tag query with the node's catalogue, which
    // the host reads and keeps after the call.
    static CDKResult QueryVendorTag(ChiQueryVendorTag* pQueryVendorTag, ChiVendorTagInfo* pVendorTagInfo);

    // Host id of (section, tag) through the table's vendor-tag-base operation,
    // with the 24-byte record {24, 0, section, tag}; a null tag asks for the
    // base of the component named `section`. *pTagId receives what the host
    // answered (0 when it found nothing). A table without the operation
    // answers CDKResultEInvalidPointer and leaves *pTagId at 0.
    static CDKResult GetVendorTagBase(const ChiNodeInterface* pChiNodeInterface, const char* section,
                                      const char* tag, uint32_t* pTagId);

    // Fills the buffer requirements of every port the way a node without
    // preferences of its own would: each output port produces what all its
    // downstream inputs accept, and each input port asks for what all the
    // node's outputs need.
    static CDKResult DefaultBufferNegotiation(ChiNodeQueryBufferInfo* pQueryBufferInfo);
};
