#pragma once
// Reads a JSON file one value at a time, holding no more than the value in
// hand: how a replay walks a recording of any length. The file's syntax is
// checked whole before (a parser's SAX pass); the scanner only finds where
// values begin and end, and stops at the end of the file if the file changed
// since.
#include <cstdint>
#include <fstream>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

namespace KivNodeSim {

class JsonScanner {
public:
    // False when the file cannot be opened or has no byte `offset`.
    bool Open(const std::string& file, uint64_t offset = 0);

    // The next character after white space, left in place; EOF at the end.
    int Peek();
    // Takes `c` when it is the next character after white space.
    bool Take(char c);
    uint64_t Offset() const { return m_offset; }
    // The value that starts here, its text whole; skipped when `text` is null.
    void ReadValue(std::string* text);

    // The members of the object at the top of the file: each name with the
    // offset its value starts at; of equal names the last, as a parser keeps
    // it. Empty when the file holds no object.
    std::map<std::string, uint64_t> TopMembers();
    // Opened at an array's opening bracket: its next element (a value that
    // does not parse, if the file changed, is a discarded one); false after
    // the last.
    bool NextElement(nlohmann::json* element);

private:
    int Get();
    void ReadString(std::string* text);

    std::ifstream m_in;
    uint64_t m_offset = 0;
};

} // namespace KivNodeSim
