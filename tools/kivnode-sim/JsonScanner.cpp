/*
 * Walks JSON text straight from the file's stream buffer, finding where values start and end.
 * Characters are taken through Get alone, which keeps m_offset equal to the position in the file,
 * so an offset from TopMembers can later be given to Open to start at that value. NextElement then
 * cuts out one array element at a time and parses only that text.
 */
#include "tools/kivnode-sim/JsonScanner.h"

namespace KivNodeSim {
namespace {

bool IsSpace(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Where a number or a literal ends.
bool EndsScalar(int c)
{
    return c == std::char_traits<char>::eof() || IsSpace(c) || c == ',' || c == ']' || c == '}';
}

} // namespace

bool JsonScanner::Open(const std::string& file, uint64_t offset)
{
    m_in.open(file, std::ios::binary);
    if (!m_in || !m_in.seekg(static_cast<std::streamoff>(offset))) {
        return false;
    }
    m_offset = offset;
    return true;
}

int JsonScanner::Get()
{
    const int c = m_in.rdbuf()->sbumpc();
    if (c != std::char_traits<char>::eof()) {
        ++m_offset;
    }
    return c;
}

int JsonScanner::Peek()
{
    int c = m_in.rdbuf()->sgetc();
    while (IsSpace(c)) {
        (void)Get();
        c = m_in.rdbuf()->sgetc();
    }
    return c;
}

bool JsonScanner::Take(char c)
{
    // Peek yields characters as 0 to 255, so c is made unsigned before comparing. On a mismatch
    // only white space has been consumed.
    if (Peek() != static_cast<unsigned char>(c)) {
        return false;
    }
    (void)Get();
    return true;
}

// From the opening quote through the closing one; an escaped quote does not close.
void JsonScanner::ReadString(std::string* text)
{
    const auto eof = std::char_traits<char>::eof();
    int c          = Get();
    if (text != nullptr) {
        text->push_back(static_cast<char>(c));
    }
    bool escaped = false;
    while ((c = Get()) != eof) {
        if (text != nullptr) {
            text->push_back(static_cast<char>(c));
        }
        if (escaped) {
            escaped = false;
        } else if (c == '\\') {
            escaped = true;
        } else if (c == '"') {
            return;
        }
    }
}

void JsonScanner::ReadValue(std::string* text)
{
    const auto eof = std::char_traits<char>::eof();
    int c          = Peek();
    if (c == '"') {
        ReadString(text);
        return;
    }
    if (c != '{' && c != '[') {
        // The ending character is looked at but not taken: in 12,7 the scan stops at the comma,
        // which the caller's Take still needs.
        while (!EndsScalar(c = m_in.rdbuf()->sgetc())) {
            (void)Get();
            if (text != nullptr) {
                text->push_back(static_cast<char>(c));
            }
        }
        return;
    }
    // An object or an array: to the bracket that closes the first, strings read whole.
    size_t depth = 0;
    while ((c = m_in.rdbuf()->sgetc()) != eof) {
        if (c == '"') {
            ReadString(text);
            continue;
        }
        (void)Get();
        if (text != nullptr) {
            text->push_back(static_cast<char>(c));
        }
        // Both kinds of bracket share one counter, which is enough for syntax checked beforehand:
        // [{"a":1}] counts 1, 2, 1, 0 and ends at the last bracket.
        if (c == '{' || c == '[') {
            ++depth;
        } else if ((c == '}' || c == ']') && --depth == 0) {
            return;
        }
    }
}

std::map<std::string, uint64_t> JsonScanner::TopMembers()
{
    std::map<std::string, uint64_t> members;
    if (!Take('{')) {
        return members;
    }
    while (Peek() == '"') {
        std::string quoted;
        ReadString(&quoted);
        // Parsing the quoted name resolves its escapes. With exceptions off, a broken name gives a
        // discarded value, which is_string below refuses.
        const nlohmann::json name = nlohmann::json::parse(quoted, nullptr, false);
        if (!Take(':')) {
            break;
        }
        (void)Peek();
        // Peek has moved past white space, so in {"a": 1} the offset stored for a is 6, where the
        // 1 stands.
        if (name.is_string()) {
            members[name.get<std::string>()] = m_offset;
        }
        ReadValue(nullptr);
        if (!Take(',')) {
            break;
        }
    }
    return members;
}

bool JsonScanner::NextElement(nlohmann::json* element)
{
    // The bracket matches on the first call and the comma on later ones, so the stream position
    // alone remembers where the walk is.
    if (!Take('[') && !Take(',')) {
        return false;
    }
    const int c = Peek();
    if (c == ']' || c == std::char_traits<char>::eof()) {
        return false;
    }
    std::string text;
    ReadValue(&text);
    *element = nlohmann::json::parse(text, nullptr, false);
    return true;
}

} // namespace KivNodeSim
