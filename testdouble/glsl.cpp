// What the simulated compiler reads from shading-language source: whether a shader defines main,
// and the uniforms it declares, with their types and whether the shader uses them. A driver's
// compiler drops a uniform that nothing on main's path reads; here "used" means named in main or
// in a function that main calls, directly or through others. Data flow is not followed, so a
// uniform read into a value that is then thrown away still counts as used.
#include <cctype>
#include <cstdlib>
#include <map>
#include <set>

#include "testdouble/internal.h"

namespace fake {
namespace detail {
namespace {

struct Token {
    bool identifier;
    std::string text;
};

bool IsWordStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) != 0 || c == '_';
}

bool IsWordCharacter(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// Identifiers, numbers and single punctuation characters; comments and preprocessor lines go.
std::vector<Token> Tokenize(const std::string& source) {
    std::vector<Token> tokens;
    const size_t size = source.size();
    bool lineStart = true;
    size_t at = 0;
    while (at < size) {
        const char c = source[at];
        if (c == '\n') {
            lineStart = true;
            ++at;
        } else if (std::isspace(static_cast<unsigned char>(c)) != 0) {
            ++at;
        } else if (c == '/' && at + 1 < size && source[at + 1] == '/') {
            at = source.find('\n', at);
            at = at == std::string::npos ? size : at;
        } else if (c == '/' && at + 1 < size && source[at + 1] == '*') {
            const size_t end = source.find("*/", at + 2);
            at = end == std::string::npos ? size : end + 2;
        } else if (c == '#' && lineStart) {
            at = source.find('\n', at);
            at = at == std::string::npos ? size : at;
        } else if (IsWordStart(c) || std::isdigit(static_cast<unsigned char>(c)) != 0) {
            // A number runs on through its point; after a name a point starts a member or swizzle.
            const bool number = !IsWordStart(c);
            const size_t start = at;
            while (at < size && (IsWordCharacter(source[at]) || (number && source[at] == '.'))) {
                ++at;
            }
            tokens.push_back(Token{IsWordStart(c), source.substr(start, at - start)});
            lineStart = false;
        } else {
            tokens.push_back(Token{false, std::string(1, c)});
            lineStart = false;
            ++at;
        }
    }
    return tokens;
}

bool Is(const std::vector<Token>& tokens, size_t index, const char* text) {
    return index < tokens.size() && tokens[index].text == text;
}

// Index just past the bracket that closes the one at `open`, or the end.
size_t PastMatching(const std::vector<Token>& tokens, size_t open, const char* opening,
                    const char* closing) {
    int depth = 0;
    for (size_t i = open; i < tokens.size(); ++i) {
        if (tokens[i].text == opening) {
            ++depth;
        } else if (tokens[i].text == closing && --depth == 0) {
            return i + 1;
        }
    }
    return tokens.size();
}

// "uniform [precision] type name[N] [= value], name ... ;" between begin and end.
void ReadUniformDeclaration(const std::vector<Token>& tokens, size_t begin, size_t end,
                            std::vector<GlslUniform>& uniforms) {
    size_t at = begin;
    while (at < end && !Is(tokens, at, "uniform")) {
        ++at;
    }
    ++at;
    while (at < end && (Is(tokens, at, "lowp") || Is(tokens, at, "mediump") ||
                        Is(tokens, at, "highp"))) {
        ++at;
    }
    if (at >= end || !tokens[at].identifier) {
        return;
    }
    const std::string type = tokens[at++].text;
    while (at < end) {
        if (!tokens[at].identifier) {
            return;
        }
        GlslUniform uniform{tokens[at++].text, type, 1, false, false};
        if (Is(tokens, at, "[")) {
            uniform.isArray = true;
            if (at + 1 < end && !tokens[at + 1].identifier) {
                const long size = std::strtol(tokens[at + 1].text.c_str(), nullptr, 0);
                uniform.size = size > 0 && size < 4096 ? static_cast<GLint>(size) : 1;
            }
            at = PastMatching(tokens, at, "[", "]");
        }
        uniforms.push_back(uniform);
        // An initialiser runs to the next comma outside brackets.
        int depth = 0;
        while (at < end && !(depth == 0 && Is(tokens, at, ","))) {
            depth += Is(tokens, at, "(") || Is(tokens, at, "[") ? 1 : 0;
            depth -= Is(tokens, at, ")") || Is(tokens, at, "]") ? 1 : 0;
            ++at;
        }
        ++at;
    }
}

struct Function {
    std::set<std::string> names;  // every identifier in the body
    std::set<std::string> calls;  // identifiers followed by "("
};

}  // namespace

GlslShape ReadGlsl(const std::string& source) {
    const std::vector<Token> tokens = Tokenize(source);
    GlslShape shape{false, {}};
    std::map<std::string, Function> functions;
    size_t statement = 0;
    size_t open = std::string::npos;  // the statement's first "("
    size_t at = 0;
    while (at < tokens.size()) {
        const std::string& text = tokens[at].text;
        if (text == ";") {
            ReadUniformDeclaration(tokens, statement, at, shape.uniforms);
            statement = ++at;
            open = std::string::npos;
        } else if (text == "(") {
            open = open == std::string::npos ? at : open;
            ++at;
        } else if (text == "{") {
            // A definition is "type name(parameters) {"; anything else with braces (a struct, a
            // block) is skipped whole.
            const size_t bodyEnd = PastMatching(tokens, at, "{", "}");
            if (open != std::string::npos && open > statement && tokens[open - 1].identifier &&
                Is(tokens, at - 1, ")")) {
                const std::string& name = tokens[open - 1].text;
                shape.hasMain = shape.hasMain || name == "main";
                Function& function = functions[name];
                for (size_t i = at + 1; i < bodyEnd; ++i) {
                    if (tokens[i].identifier) {
                        function.names.insert(tokens[i].text);
                        if (Is(tokens, i + 1, "(")) {
                            function.calls.insert(tokens[i].text);
                        }
                    }
                }
                statement = bodyEnd;
                open = std::string::npos;
            }
            at = bodyEnd;
        } else {
            ++at;
        }
    }
    // The names on main's path.
    std::set<std::string> reached;
    std::set<std::string> used;
    std::vector<std::string> pending = {"main"};
    while (!pending.empty()) {
        const std::string name = pending.back();
        pending.pop_back();
        auto function = functions.find(name);
        if (function == functions.end() || !reached.insert(name).second) {
            continue;
        }
        used.insert(function->second.names.begin(), function->second.names.end());
        pending.insert(pending.end(), function->second.calls.begin(), function->second.calls.end());
    }
    for (GlslUniform& uniform : shape.uniforms) {
        uniform.used = used.count(uniform.name) != 0;
    }
    return shape;
}

}  // namespace detail
}  // namespace fake
