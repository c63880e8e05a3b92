#pragma once

// The golden table: results of the entries that need neither exp nor pow
// (quantile, and histestim and distestim with a width given), which must come
// out to the same bits on every architecture. Written by
// make_golden_table.cpp from the plain reference, checked by golden_test.cpp
// against the library.
//
// One record a line, every double as the 16 hexadecimal digits of its bits
// (a NaN result always as 7ff8000000000000):
//   sample <name> <count> <value>...
//   quantile <sample> <prob> <result>
//   histestim <sample> <width> <bandwidth after> <mode after, or "unwritten">
//   distestim <sample> <width> <bandwidth after> <mode after, or "unwritten">
// Lines starting with '#' are comments.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <istream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace valdor::test::golden {

inline std::string bits_text(std::uint64_t bits) {
    char text[20];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(bits));
    return text;
}

struct Record {
    std::string entry;   // quantile, histestim or distestim
    std::string sample;  // name of a sample record
    std::uint64_t parameter = 0;
    std::uint64_t result = 0;     // quantile's result; the estimators' bandwidth after the call
    std::uint64_t mode = 0;       // the estimators' mode after the call
    bool mode_written = false;
    int line = 0;
};

struct Table {
    std::map<std::string, std::vector<double>> samples;
    std::vector<Record> records;
    std::vector<std::string> errors;
};

inline Table read_table(std::istream& in) {
    Table table;
    std::string text;
    int line = 0;
    const auto number = [](const std::string& token) { return static_cast<std::uint64_t>(std::stoull(token, nullptr, 16)); };
    while (std::getline(in, text)) {
        ++line;
        if (text.empty() || text[0] == '#') continue;
        std::istringstream fields(text);
        std::string kind, name;
        fields >> kind >> name;
        try {
            if (kind == "sample") {
                int count = 0;
                fields >> count;
                std::vector<double> values;
                std::string token;
                while (fields >> token) values.push_back(std::bit_cast<double>(number(token)));
                if (static_cast<int>(values.size()) != count) table.errors.push_back("line " + std::to_string(line) + ": count");
                table.samples[name] = values;
                continue;
            }
            Record record;
            record.entry = kind;
            record.sample = name;
            record.line = line;
            std::string parameter, result, mode;
            fields >> parameter >> result;
            record.parameter = number(parameter);
            record.result = number(result);
            if (kind != "quantile") {
                fields >> mode;
                record.mode_written = mode != "unwritten";
                if (record.mode_written) record.mode = number(mode);
            }
            if ((kind != "quantile" && kind != "histestim" && kind != "distestim") || !table.samples.count(name))
                table.errors.push_back("line " + std::to_string(line) + ": unknown entry or sample");
            else
                table.records.push_back(record);
        } catch (const std::exception&) {
            table.errors.push_back("line " + std::to_string(line) + ": not a record");
        }
    }
    return table;
}

}  // namespace valdor::test::golden
