/*
 * Checks JSON values for type and range and converts them to scenario fields. A method returns
 * true when the value fits; otherwise it goes through Fail, which records the path and returns
 * false, so callers can chain calls with && and || and stop at the first failure. RectValue,
 * SizeValue and Each build on the simpler checks and extend the path for the part they descend
 * into.
 */
#pragma once
// Reads the fields of a scenario document one by one and stops at the first
// that is not what it should be, remembering its JSON path and what was
// expected. Shared by the parts of the scenario format.
#include <cstdint>
#include <limits>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "tools/kivnode-sim/ScenarioJson.h"

namespace KivNodeSim {

class ScenarioFieldReader {
public:
    explicit ScenarioFieldReader(ScenarioError* error) : m_error(error) {}

    // Leaves ScenarioError::file alone, so a file name set before reading stays in the message.
    bool Fail(const std::string& path, const std::string& expected)
    {
        m_error->path     = path;
        m_error->expected = expected;
        return false;
    }

    // Refuses unknown fields but does not ask for missing ones; that is left to the caller. The
    // set is sorted, so width and height are listed as "height, width".
    bool Object(const nlohmann::json& value, const std::string& path, const std::set<std::string>& known)
    {
        if (!value.is_object()) {
            return Fail(path, "an object");
        }
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (known.count(it.key()) == 0) {
                std::string names;
                for (const std::string& name : known) {
                    names += (names.empty() ? "" : ", ") + name;
                }
                return Fail(path + "." + it.key(), "no such field; known fields: " + names);
            }
        }
        return true;
    }

    bool Array(const nlohmann::json& value, const std::string& path)
    {
        return value.is_array() || Fail(path, "an array");
    }

    // The bounds are inclusive and must fit T, and high must not be negative because it is
    // compared as unsigned. A JSON 3.0 is a float and is refused.
    template <typename T>
    bool Integer(const nlohmann::json& value, const std::string& path, T* out, int64_t low, int64_t high)
    {
        if (!value.is_number_integer()) {
            return Fail(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high));
        }
        // An unsigned value past int64_t would wrap: 18446744073709551615 would become -1 and pass
        // where low is -1. It becomes high + 1 instead, which the range test refuses.
        const int64_t v = value.is_number_unsigned() && value.get<uint64_t>() > static_cast<uint64_t>(high)
                              ? high + 1
                              : value.get<int64_t>();
        if (v < low || v > high) {
            return Fail(path, "an integer from " + std::to_string(low) + " to " + std::to_string(high));
        }
        *out = static_cast<T>(v);
        return true;
    }

    bool Number(const nlohmann::json& value, const std::string& path, double* out, double low, double high)
    {
        if (!value.is_number() || value.get<double>() < low || value.get<double>() > high) {
            std::ostringstream range;
            range << "a number from " << low << " to " << high;
            return Fail(path, range.str());
        }
        *out = value.get<double>();
        return true;
    }

    bool Bool(const nlohmann::json& value, const std::string& path, bool* out)
    {
        if (!value.is_boolean()) {
            return Fail(path, "true or false");
        }
        *out = value.get<bool>();
        return true;
    }

    bool String(const nlohmann::json& value, const std::string& path, std::string* out)
    {
        if (!value.is_string()) {
            return Fail(path, "a string");
        }
        *out = value.get<std::string>();
        return true;
    }

    // Edges are stored one by one, so a failure at [2] leaves left and top already written. Their
    // order is not checked.
    bool RectValue(const nlohmann::json& value, const std::string& path, Rect* out)
    {
        const int64_t limit = std::numeric_limits<int32_t>::max();
        if (!value.is_array() || value.size() != 4) {
            return Fail(path, "an array of four integers [left, top, right, bottom]");
        }
        return Integer(value[0], path + "[0]", &out->left, -limit, limit) &&
               Integer(value[1], path + "[1]", &out->top, -limit, limit) &&
               Integer(value[2], path + "[2]", &out->right, -limit, limit) &&
               Integer(value[3], path + "[3]", &out->bottom, -limit, limit);
    }

    // Both sides are optional: {"width": 640} leaves the height in out as it was.
    bool SizeValue(const nlohmann::json& value, const std::string& path, Size* out)
    {
        if (!Object(value, path, {"width", "height"})) {
            return false;
        }
        return (!value.contains("width") ||
                Integer(value["width"], path + ".width", &out->width, 16, 8192)) &&
               (!value.contains("height") ||
                Integer(value["height"], path + ".height", &out->height, 16, 8192));
    }

    // Calls `each` for every element of an array field, with its path.
    template <typename F> bool Each(const nlohmann::json& value, const std::string& path, F each)
    {
        if (!Array(value, path)) {
            return false;
        }
        // Nothing is recorded here when the callback returns false, so the callback must have
        // called Fail itself. An empty array succeeds without a call.
        for (size_t i = 0; i < value.size(); ++i) {
            if (!each(value[i], path + "[" + std::to_string(i) + "]")) {
                return false;
            }
        }
        return true;
    }

private:
    // Not owned; it has to outlive the reader.
    ScenarioError* m_error;
};

} // namespace KivNodeSim
