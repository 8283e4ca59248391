/*
 * Turns the text of meshes, materials and programs into records, and prints such records as
 * statements again. Parsing has two stages: the text is first cut into numbered statement lines,
 * then a loop picks a branch by the first word, checks that the arguments are there and converts
 * them through shared readers. The first failure writes its message and passes false straight up
 * to the caller. A parser clears its output record at the start and fills it as it goes, so after
 * a failure the record holds whatever was accepted before. No state is kept between calls.
 */
#include "source_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "shapes.h"

namespace {

// One statement. SplitLines stores only lines with at least one word, so the parsers read words[0]
// without checking.
struct SourceLine {
    size_t number;                    // from 1
    std::vector<std::string> words;   // blank-separated, comment removed
    std::string rest;                 // the text after the first word, trimmed
};

// Counting '\r' as blank lets files with CRLF line ends parse: the split at '\n' leaves a '\r' at
// the end of the line, which then falls away like a space.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Moves both ends inward over blanks and keeps the blanks in between. Text made only of blanks
// gives an empty string, because the second loop stops at begin.
std::string Trim(const std::string& text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && IsBlank(text[begin])) {
        ++begin;
    }
    while (end > begin && IsBlank(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

// Splits the text into its statement lines, dropping comments and blank lines.
std::vector<SourceLine> SplitLines(const std::string& text) {
    std::vector<SourceLine> lines;
    size_t number = 0;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        // Counted before blank and comment lines are dropped, so the number in a message matches
        // the line in the file.
        ++number;
        std::string line = text.substr(start, end - start);
        for (size_t i = 0; i < line.size(); ++i) {
            // A '#' inside a word is kept: 'a#b' stays whole, while 'a #b' is cut after the blank.
            // The cut comes before the word split, so neither words nor rest holds comment text.
            if (line[i] == '#' && (i == 0 || IsBlank(line[i - 1]))) {
                line.resize(i);
                break;
            }
        }
        SourceLine parsed{number, {}, {}};
        size_t i = 0;
        while (i < line.size()) {
            while (i < line.size() && IsBlank(line[i])) {
                ++i;
            }
            const size_t wordStart = i;
            while (i < line.size() && !IsBlank(line[i])) {
                ++i;
            }
            // Trailing blanks bring the scan to the end of the line with no new word; this test
            // keeps an empty word from being stored.
            if (i > wordStart) {
                if (parsed.words.empty()) {
                    // Taken once, when i stands just past the first word. Inner blanks survive, so
                    // 'program my dir/a.txt' gives 'my dir/a.txt', although words splits it in
                    // two.
                    parsed.rest = Trim(line.substr(i));
                }
                parsed.words.push_back(line.substr(wordStart, i - wordStart));
            }
        }
        if (!parsed.words.empty()) {
            lines.push_back(parsed);
        }
        // On the last line end is text.size(), so start moves past it and the loop ends. For 'a'
        // newline 'b' (size 3), start goes 0, 2, 4.
        start = end + 1;
    }
    return lines;
}

// Always returns false, so a caller can report and leave in one return statement. A null
// errorMessage drops the text but not the failure.
bool Fail(const std::string& fileName, const SourceLine& line, const std::string& sentence,
          std::string* errorMessage) {
    if (errorMessage != nullptr) {
        *errorMessage = fileName + ":" + std::to_string(line.number) + ": " + sentence;
    }
    return false;
}

// Accepts a word only if strtof consumes all of it, so '1.5x' fails. *value is written only on
// success.
bool ParseFloat(const std::string& word, float* value) {
    if (word.empty()) {
        return false;
    }
    char* end = nullptr;
    const float parsed = std::strtof(word.c_str(), &end);
    // The finite test refuses 'inf' and 'nan', which strtof accepts, and also numbers too large
    // for a float, such as '1e999', which it returns as infinity.
    if (end != word.c_str() + word.size() || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

// Reads plain decimal digits up to and including limit. Signs are refused, leading zeros are
// accepted, and *value is left alone on failure.
bool ParseUnsigned(const std::string& word, unsigned long long limit, unsigned long long* value) {
    if (word.empty() || word.size() > 20) {
        return false;
    }
    unsigned long long result = 0;
    for (char c : word) {
        if (c < '0' || c > '9') {
            return false;
        }
        result = result * 10 + static_cast<unsigned long long>(c - '0');
        // Tested after each digit, so result never exceeds limit before the next multiplication.
        // With limit 255, '256' runs 2, 25, 256 and fails. With the limits used here, at most
        // 0xFFFFFFFF, the multiplication can't overflow.
        if (result > limit) {
            return false;
        }
    }
    *value = result;
    return true;
}

// Reads words[first .. first+count) as floats, naming the statement in a failure.
bool ReadFloats(const std::string& fileName, const SourceLine& line, size_t first, size_t count,
                float* values, std::string* errorMessage) {
    // The caller must already have checked that the line has first + count words, as there is no
    // bounds check here. On a failure the values before the bad word are already written.
    for (size_t i = 0; i < count; ++i) {
        if (!ParseFloat(line.words[first + i], &values[i])) {
            return Fail(fileName, line,
                        "'" + line.words[first + i] + "' is not a finite number", errorMessage);
        }
    }
    return true;
}

// Reads count channels, at most 4, starting at words[first]; the word count must have been checked
// before. *colour is set only when all of them are valid.
bool ReadColour(const std::string& fileName, const SourceLine& line, size_t first, size_t count,
                Colour* colour, std::string* errorMessage) {
    // Channels that aren't read keep 255, so the three-value colours of sphere and box get an
    // alpha of 255: '10 20 30' becomes 10, 20, 30, 255.
    uint8_t channels[4] = {255, 255, 255, 255};
    for (size_t i = 0; i < count; ++i) {
        unsigned long long value = 0;
        if (!ParseUnsigned(line.words[first + i], 255, &value)) {
            return Fail(fileName, line,
                        "colour '" + line.words[first + i] + "' is not a whole number 0 to 255",
                        errorMessage);
        }
        channels[i] = static_cast<uint8_t>(value);
    }
    *colour = Colour{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

// The exact count makes the fixed word positions used afterwards valid, so this has to run before
// the readers. The extra 1 is the keyword itself: a triangle has 3 arguments and 4 words.
bool CheckWordCount(const std::string& fileName, const SourceLine& line, size_t arguments,
                    const char* usage, std::string* errorMessage) {
    if (line.words.size() != arguments + 1) {
        return Fail(fileName, line,
                    "'" + line.words[0] + "' takes " + std::to_string(arguments) +
                        " values: " + usage,
                    errorMessage);
    }
    return true;
}

// Nine significant digits are enough to tell any two floats apart; 0.1f prints as 0.100000001. The
// longest result, with sign and exponent, fits well within the 32 characters.
std::string FormatFloat(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

// Statements take effect in file order, each adding to the same mesh. Text without statements is
// accepted and leaves the mesh as it was reset.
bool ParseMeshSource(const std::string& text, const std::string& fileName, MeshData* mesh,
                     std::string* errorMessage) {
    *mesh = MeshData{};
    for (const SourceLine& line : SplitLines(text)) {
        const std::string& keyword = line.words[0];
        if (keyword == "vertex") {
            if (!CheckWordCount(fileName, line, 7, "vertex X Y Z R G B A", errorMessage)) {
                return false;
            }
            float position[3] = {};
            Colour colour{};
            if (!ReadFloats(fileName, line, 1, 3, position, errorMessage) ||
                !ReadColour(fileName, line, 4, 4, &colour, errorMessage)) {
                return false;
            }
            mesh->vertices.push_back(MeshVertex{position[0], position[1], position[2], colour.r,
                                                colour.g, colour.b, colour.a});
        } else if (keyword == "triangle") {
            if (!CheckWordCount(fileName, line, 3, "triangle I J K", errorMessage)) {
                return false;
            }
            for (size_t i = 1; i <= 3; ++i) {
                unsigned long long index = 0;
                // The limit is the largest 32-bit value, so the cast to uint32_t below loses
                // nothing.
                if (!ParseUnsigned(line.words[i], 0xFFFFFFFFull, &index)) {
                    return Fail(fileName, line,
                                "index '" + line.words[i] + "' is not a whole number",
                                errorMessage);
                }
                // Indices count from 0 and are checked against the vertices present at this point,
                // so a triangle must come after its vertices. With 3 vertices, 0 to 2 pass and 3
                // fails.
                if (index >= mesh->vertices.size()) {
                    return Fail(fileName, line,
                                "index " + line.words[i] + " names no vertex (" +
                                    std::to_string(mesh->vertices.size()) +
                                    " vertices so far)",
                                errorMessage);
                }
                mesh->indices.push_back(static_cast<uint32_t>(index));
            }
        } else if (keyword == "sphere") {
            if (!CheckWordCount(fileName, line, 6, "sphere RADIUS RINGS SEGMENTS R G B",
                                errorMessage)) {
                return false;
            }
            float radius = 0.0f;
            unsigned long long rings = 0;
            unsigned long long segments = 0;
            Colour colour{};
            // The colour starts at word 4; words 2 and 3, rings and segments, are whole numbers
            // with their own range and are parsed further down.
            if (!ReadFloats(fileName, line, 1, 1, &radius, errorMessage) ||
                !ReadColour(fileName, line, 4, 3, &colour, errorMessage)) {
                return false;
            }
            if (!(radius > 0.0f)) {
                return Fail(fileName, line, "the radius must be above 0", errorMessage);
            }
            // ParseUnsigned enforces only the upper bound, so the minimum is tested beside it. The
            // || order matters: rings and segments are compared only after they parsed.
            if (!ParseUnsigned(line.words[2], 1024, &rings) || rings < 2 ||
                !ParseUnsigned(line.words[3], 1024, &segments) || segments < 3) {
                return Fail(fileName, line,
                            "a sphere needs 2 to 1024 rings and 3 to 1024 segments",
                            errorMessage);
            }
            AddSphere(radius, static_cast<uint32_t>(rings), static_cast<uint32_t>(segments),
                      colour, mesh);
        } else if (keyword == "quad") {
            if (!CheckWordCount(fileName, line, 9, "quad X0 Y0 X1 Y1 Z R G B A", errorMessage)) {
                return false;
            }
            float numbers[5] = {};
            Colour colour{};
            if (!ReadFloats(fileName, line, 1, 5, numbers, errorMessage) ||
                !ReadColour(fileName, line, 6, 4, &colour, errorMessage)) {
                return false;
            }
            // The numbers are X0 Y0 X1 Y1 Z, so this compares X0 with X1 and Y0 with Y1. Only
            // exact equality is refused; corners given in reverse order pass and reach AddQuad
            // unsorted.
            if (numbers[0] == numbers[2] || numbers[1] == numbers[3]) {
                return Fail(fileName, line, "the quad has no area", errorMessage);
            }
            AddQuad(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], colour, mesh);
        } else if (keyword == "box") {
            if (!CheckWordCount(fileName, line, 9, "box X0 Y0 Z0 X1 Y1 Z1 R G B",
                                errorMessage)) {
                return false;
            }
            float numbers[6] = {};
            Colour colour{};
            if (!ReadFloats(fileName, line, 1, 6, numbers, errorMessage) ||
                !ReadColour(fileName, line, 7, 3, &colour, errorMessage)) {
                return false;
            }
            // The first corner is in numbers 0 to 2 and the second in 3 to 5, so equal values
            // three apart mean the box is flat along that axis.
            if (numbers[0] == numbers[3] || numbers[1] == numbers[4] ||
                numbers[2] == numbers[5]) {
                return Fail(fileName, line, "the box has no volume", errorMessage);
            }
            AddBox(numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5],
                   colour, mesh);
        } else {
            return Fail(fileName, line,
                        "unknown statement '" + keyword +
                            "' (a mesh has vertex, triangle, sphere, quad and box)",
                        errorMessage);
        }
        // Runs after every statement, whichever branch handled it, so a shape's vertices are
        // counted too. The parse stops above 268435455 vertices, which keeps every index well
        // within 32 bits.
        if (mesh->vertices.size() > 0xFFFFFFFFull / 16) {
            return Fail(fileName, line, "the mesh has too many vertices", errorMessage);
        }
    }
    return true;
}

// Needs exactly one program statement, placed before the uniforms; the uniforms are optional and
// keep their file order.
bool ParseMaterialSource(const std::string& text, const std::string& fileName,
                         MaterialData* material, std::string* errorMessage) {
    *material = MaterialData{};
    bool haveProgram = false;
    // Runs parallel to material->uniforms: entry k is the line that gave uniform k, used in the
    // duplicate message. Both must grow together.
    std::vector<size_t> uniformLines;
    for (const SourceLine& line : SplitLines(text)) {
        const std::string& keyword = line.words[0];
        if (keyword == "program") {
            if (haveProgram) {
                return Fail(fileName, line, "the program is already given", errorMessage);
            }
            if (line.rest.empty()) {
                return Fail(fileName, line, "'program' needs a path", errorMessage);
            }
            // Uses rest, not words[1], so a path may contain blanks.
            material->programPath = line.rest;
            haveProgram = true;
        } else if (keyword == "uniform") {
            if (!haveProgram) {
                return Fail(fileName, line, "'program PATH' must come before the uniforms",
                            errorMessage);
            }
            // Three to six words means a name and 1 to 4 values. This bound also keeps ReadFloats
            // within the four slots of uniform.values.
            if (line.words.size() < 3 || line.words.size() > 6) {
                return Fail(fileName, line, "'uniform' takes a name and 1 to 4 values",
                            errorMessage);
            }
            // The count leaves out the keyword and the name: 'uniform tint 1 0.5 0' has 5 words,
            // so valueCount is 3 and the fourth value stays 0.
            UniformData uniform{line.words[1], {0.0f, 0.0f, 0.0f, 0.0f},
                                static_cast<uint8_t>(line.words.size() - 2)};
            for (size_t k = 0; k < material->uniforms.size(); ++k) {
                if (material->uniforms[k].name == uniform.name) {
                    return Fail(fileName, line,
                                "uniform '" + uniform.name + "' is already given on line " +
                                    std::to_string(uniformLines[k]),
                                errorMessage);
                }
            }
            if (!ReadFloats(fileName, line, 2, uniform.valueCount, uniform.values,
                            errorMessage)) {
                return false;
            }
            material->uniforms.push_back(uniform);
            uniformLines.push_back(line.number);
        } else {
            return Fail(fileName, line,
                        "unknown statement '" + keyword +
                            "' (a material has program and uniform)",
                        errorMessage);
        }
    }
    // Reached when the text has no statements at all, since any other first statement has already
    // failed. No single line is at fault, so the message carries only the file name.
    if (!haveProgram) {
        if (errorMessage != nullptr) {
            *errorMessage = fileName + ": the material names no program ('program PATH')";
        }
        return false;
    }
    return true;
}

// The three statements may come in any order, but each must appear exactly once.
bool ParseProgramSource(const std::string& text, const std::string& fileName,
                        ProgramData* program, std::string* errorMessage) {
    *program = ProgramData{};
    bool haveVertex = false;
    bool haveFragment = false;
    bool haveStates = false;
    for (const SourceLine& line : SplitLines(text)) {
        const std::string& keyword = line.words[0];
        if (keyword == "vertex" || keyword == "fragment") {
            // A reference to the flag of the shader being read, so the duplicate test and the
            // assignment at the end of the branch serve both keywords.
            bool& have = keyword == "vertex" ? haveVertex : haveFragment;
            if (have) {
                return Fail(fileName, line, "the " + keyword + " shader is already given",
                            errorMessage);
            }
            if (line.rest.empty()) {
                return Fail(fileName, line, "'" + keyword + "' needs a path", errorMessage);
            }
            (keyword == "vertex" ? program->vertexShaderPath : program->fragmentShaderPath) =
                line.rest;
            have = true;
        } else if (keyword == "states") {
            if (haveStates) {
                return Fail(fileName, line, "the states are already given", errorMessage);
            }
            if (line.words.size() < 2) {
                return Fail(fileName, line,
                            "'states' needs blending, depth-testing, depth-writing or none",
                            errorMessage);
            }
            for (size_t i = 1; i < line.words.size(); ++i) {
                const std::string& flag = line.words[i];
                uint8_t bit = 0;
                if (flag == "blending") {
                    bit = kStateBlending;
                } else if (flag == "depth-testing") {
                    bit = kStateDepthTesting;
                } else if (flag == "depth-writing") {
                    bit = kStateDepthWriting;
                } else if (flag == "none" && line.words.size() == 2) {
                    bit = 0;
                } else {
                    return Fail(fileName, line,
                                "unknown state '" + flag +
                                    "' (blending, depth-testing, depth-writing, or none alone)",
                                errorMessage);
                }
                // A second states statement is refused above, so a bit already set comes from a
                // repeat on this line. For 'none' the bit is 0 and the test can't match.
                if ((program->renderStates & bit) != 0) {
                    return Fail(fileName, line, "state '" + flag + "' is given twice",
                                errorMessage);
                }
                program->renderStates = static_cast<uint8_t>(program->renderStates | bit);
            }
            haveStates = true;
        } else {
            return Fail(fileName, line,
                        "unknown statement '" + keyword +
                            "' (a program has vertex, fragment and states)",
                        errorMessage);
        }
    }
    // States must be written out even when there are none, so leaving the statement out is an
    // error rather than a default.
    if (!haveVertex || !haveFragment || !haveStates) {
        if (errorMessage != nullptr) {
            *errorMessage = fileName + ": the program needs one each of 'vertex PATH', "
                                       "'fragment PATH' and 'states ...'";
        }
        return false;
    }
    return true;
}

// Writes only vertex and triangle statements, so a mesh built from a sphere, quad or box comes out
// as its single vertices and triangles. All vertices go first because the parser refuses an index
// whose vertex hasn't been read yet.
std::string FormatMeshSource(const MeshData& mesh) {
    std::string text;
    for (const MeshVertex& v : mesh.vertices) {
        text += "vertex " + FormatFloat(v.x) + " " + FormatFloat(v.y) + " " + FormatFloat(v.z) +
                " " + std::to_string(v.r) + " " + std::to_string(v.g) + " " +
                std::to_string(v.b) + " " + std::to_string(v.a) + "\n";
    }
    // Adding 2 to i, rather than subtracting from the unsigned size, keeps an empty list from
    // wrapping around. Only full groups of three are written: 7 indices give two triangles.
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3) {
        text += "triangle " + std::to_string(mesh.indices[i]) + " " +
                std::to_string(mesh.indices[i + 1]) + " " + std::to_string(mesh.indices[i + 2]) +
                "\n";
    }
    return text;
}

// The program line goes first because the parser refuses a uniform before it.
std::string FormatMaterialSource(const MaterialData& material) {
    std::string text = "program " + material.programPath + "\n";
    for (const UniformData& uniform : material.uniforms) {
        text += "uniform " + uniform.name;
        // Writes only the values in use, so the parser gets the same valueCount from the number of
        // words. The second bound keeps the index inside the four values.
        for (uint8_t k = 0; k < uniform.valueCount && k < 4; ++k) {
            text += " " + FormatFloat(uniform.values[k]);
        }
        text += "\n";
    }
    return text;
}

// Writes all three statements every time, as the parser requires each of them.
std::string FormatProgramSource(const ProgramData& program) {
    std::string text = "vertex " + program.vertexShaderPath + "\n";
    text += "fragment " + program.fragmentShaderPath + "\n";
    text += "states";
    // Without this word a program with no states would end in a bare 'states', which the parser
    // refuses. Since only the known bits are tested, 'none' never appears beside another flag.
    if ((program.renderStates & kKnownStates) == 0) {
        text += " none";
    }
    if ((program.renderStates & kStateBlending) != 0) {
        text += " blending";
    }
    if ((program.renderStates & kStateDepthTesting) != 0) {
        text += " depth-testing";
    }
    if ((program.renderStates & kStateDepthWriting) != 0) {
        text += " depth-writing";
    }
    return text + "\n";
}
