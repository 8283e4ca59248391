// Writes one failure-path row for its twins under Wine (tests/e2e/test_twin.py) and in the browser
// (tests/web/test_failures.py): the data folder the row ran on and what the row expects, into
// $KELVO_FAILURE_TWIN_DIR/<row>/. The host table stays the one source of truth: the other runs
// must show the same debugger output, boxes and exit code.
#pragma once

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kelvo_test {

// Where rows go; empty when no export was asked for.
inline std::string FailureTwinDir() {
    const char* dir = std::getenv("KELVO_FAILURE_TWIN_DIR");
    return dir == nullptr ? "" : dir;
}

inline std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7f) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

inline std::string JsonList(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "\n    " : ",\n    ") + JsonString(texts[i]);
    }
    return out + (texts.empty() ? "]" : "\n  ]");
}

// Copies the working directory's data/ (every regular file in it) and writes expected.json.
inline bool ExportFailureRowForWine(const std::string& row, int exitCode,
                                    const std::vector<std::string>& debug,
                                    const std::vector<std::string>& boxCaptions,
                                    const std::vector<std::string>& boxTexts) {
    const std::string rowDir = FailureTwinDir() + "/" + row;
    if (mkdir(rowDir.c_str(), 0755) != 0 || mkdir((rowDir + "/data").c_str(), 0755) != 0) {
        return false;
    }
    DIR* data = opendir("data");
    if (data == nullptr) {
        return false;
    }
    bool copied = true;
    while (const dirent* entry = readdir(data)) {
        const std::string name = entry->d_name;
        struct stat info;
        if (stat(("data/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        std::ifstream in("data/" + name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::ofstream out(rowDir + "/data/" + name, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        copied = copied && !in.bad() && static_cast<bool>(out);
    }
    closedir(data);
    std::ofstream expected(rowDir + "/expected.json");
    expected << "{\n  \"row\": " << JsonString(row) << ",\n  \"exit_code\": " << exitCode
             << ",\n  \"debug\": " << JsonList(debug) << ",\n  \"boxes\": " << JsonList(boxCaptions)
             << ",\n  \"box_texts\": " << JsonList(boxTexts) << "\n}\n";
    return copied && static_cast<bool>(expected);
}

}  // namespace kelvo_test
