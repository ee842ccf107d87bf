#pragma once
// Records the host tests build the way a node builds them.
#include "platform/chi/Chi.h"

// One set-metadata call of one tag. Not copyable: the record points at its
// own fields.
class OneTagWrite {
public:
    OneTagWrite(CHIHANDLE hChiSession, uint32_t tag, uint64_t requestId, void* value, uint64_t count)
        : m_tag(tag)
    {
        m_data.size        = sizeof(m_data);
        m_data.requestId   = requestId;
        m_data.pData       = value;
        m_data.dataSize    = count;
        m_info.size        = sizeof(m_info);
        m_info.hChiSession = hChiSession;
        m_info.tagNum      = 1;
        m_info.pTagList    = &m_tag;
        m_info.pTagData    = &m_data;
    }
    OneTagWrite(const OneTagWrite&)            = delete;
    OneTagWrite& operator=(const OneTagWrite&) = delete;

    ChiMetadataInfo* Info() { return &m_info; }

private:
    uint32_t m_tag;
    ChiTagData m_data{};
    ChiMetadataInfo m_info{};
};
