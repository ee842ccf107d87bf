/*
 * Parses JSON text into a tree of JsonValue nodes by recursive descent. Parse starts at Value,
 * which looks at the next character and picks the matching branch, and nested values go back
 * through Value. The helpers share one cursor over the caller's text, and a failure inside a value
 * ends the whole parse. Nodes are filled from their default state, so a branch sets only what
 * differs from it.
 */
#pragma once
// A small strict JSON reader for checking what the tool prints: objects,
// arrays, strings (with the escapes the tool writes), non-negative integers,
// true, false and null. Anything else, or text after the document, fails.
#include <cctype>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KivTest {

// kind tells which of the other fields holds the value; the rest keep their defaults.
struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind       = Kind::Null;
    bool boolean    = false;
    uint64_t number = 0;
    std::string text;
    std::vector<JsonValue> items;
    std::vector<std::pair<std::string, JsonValue>> members; // in document order

    // Returns the first match, so the earlier value wins when a name is repeated. The result is
    // null when the name is absent or the node is not an object, because members is then empty.
    // The pointer refers into this node and is valid only as long as members is unchanged.
    const JsonValue* Member(const std::string& name) const
    {
        for (const auto& member : members) {
            if (member.first == name) {
                return &member.second;
            }
        }
        return nullptr;
    }
};

class JsonReader {
public:
    // True and the document in *out when the whole text is one JSON value.
    static bool Parse(const std::string& text, JsonValue* out)
    {
        JsonReader reader(text);
        if (!reader.Value(out)) {
            return false;
        }
        // White space may follow the value but nothing else: "1 " passes and "1 2" fails.
        reader.Space();
        return reader.m_pos == text.size();
    }

private:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    void Space()
    {
        // The cast matters because isspace is undefined for negative values, which a plain char
        // above 0x7F can be.
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) {
            ++m_pos;
        }
    }
    // Skips white space, then takes c if it comes next. On a mismatch the cursor stays at the
    // character found, so the caller can try something else.
    bool Eat(char c)
    {
        Space();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Does not look at what follows the word. For "nullx" it takes null, and the x then fails in
    // the caller, which expects a comma, a bracket or the end.
    bool Word(const char* word)
    {
        const std::string w(word);
        // compare stops at the end of the text, so a cut-off word such as "tru" simply does not
        // match.
        if (m_text.compare(m_pos, w.size(), w) == 0) {
            m_pos += w.size();
            return true;
        }
        return false;
    }
    // Appends to *out, so the caller passes an empty string. Text that ends before the closing
    // quote fails.
    bool String(std::string* out)
    {
        if (!Eat('"')) {
            return false;
        }
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"') {
                return true;
            }
            // Raw control characters, such as a line break inside the quotes, must be written as
            // escapes.
            if (static_cast<unsigned char>(c) < 0x20) {
                return false;
            }
            if (c != '\\') {
                *out += c;
                continue;
            }
            if (m_pos >= m_text.size()) {
                return false;
            }
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                *out += e;
                break;
            case 'n':
                *out += '\n';
                break;
            case 't':
                *out += '\t';
                break;
            case 'u': {
                if (m_pos + 4 > m_text.size()) {
                    return false;
                }
                const unsigned long code = std::stoul(m_text.substr(m_pos, 4), nullptr, 16);
                if (code >= 0x80) {
                    return false; // the tool writes only ASCII
                }
                *out += static_cast<char>(code);
                m_pos += 4;
                break;
            }
            default:
                return false;
            }
        }
        return false;
    }
    bool Value(JsonValue* out)
    {
        Space();
        if (m_pos >= m_text.size()) {
            return false;
        }
        const char c = m_text[m_pos];
        if (c == '{') {
            ++m_pos;
            out->kind = JsonValue::Kind::Object;
            if (Eat('}')) {
                return true;
            }
            // A comma promises another member, so a trailing comma fails when String finds no
            // opening quote.
            do {
                std::string name;
                JsonValue value;
                if (!String(&name) || !Eat(':') || !Value(&value)) {
                    return false;
                }
                out->members.emplace_back(std::move(name), std::move(value));
            } while (Eat(','));
            return Eat('}');
        }
        if (c == '[') {
            ++m_pos;
            out->kind = JsonValue::Kind::Array;
            if (Eat(']')) {
                return true;
            }
            do {
                JsonValue value;
                if (!Value(&value)) {
                    return false;
                }
                out->items.push_back(std::move(value));
            } while (Eat(','));
            return Eat(']');
        }
        if (c == '"') {
            out->kind = JsonValue::Kind::String;
            return String(&out->text);
        }
        if (std::isdigit(static_cast<unsigned char>(c))) {
            out->kind = JsonValue::Kind::Number;
            if (c == '0' && m_pos + 1 < m_text.size() &&
                std::isdigit(static_cast<unsigned char>(m_text[m_pos + 1]))) {
                return false; // no leading zeros
            }
            // "42" gives 4, then 4 * 10 + 2. A fraction is not consumed: "1.5" stops at the point,
            // which the caller then rejects.
            while (m_pos < m_text.size() && std::isdigit(static_cast<unsigned char>(m_text[m_pos]))) {
                out->number = out->number * 10 + static_cast<uint64_t>(m_text[m_pos++] - '0');
            }
            return true;
        }
        if (Word("true")) {
            out->kind    = JsonValue::Kind::Bool;
            out->boolean = true;
            return true;
        }
        // boolean already holds false by default.
        if (Word("false")) {
            out->kind = JsonValue::Kind::Bool;
            return true;
        }
        // Null is the default kind, so a match needs no assignment; anything else fails here.
        return Word("null");
    }

    // Held by reference, so the text must outlive the reader, which exists only during Parse.
    const std::string& m_text;
    size_t m_pos = 0;
};

} // namespace KivTest
