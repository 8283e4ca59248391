// The call log, the script rules and the state they work on.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "testdouble/internal.h"

namespace fake {
namespace detail {

// The single State is built on the first call, so code running during static initialisation can
// use it whatever the order of the source files.
State& S() {
    static State state;
    return state;
}

void SetError(DWORD code) {
    S().lastError = code;
}

// Keeps the oldest error: while one is pending, later ones are dropped, as with a GL error flag
// that has not been read yet.
void SetGlError(GLenum error) {
    if (S().pendingGlError == GL_NO_ERROR) {
        S().pendingGlError = error;
    }
}

std::string Text(const char* text) {
    if (text == nullptr) {
        return "null";
    }
    const uintptr_t value = reinterpret_cast<uintptr_t>(text);
    // Windows APIs accept small integer ids in place of string pointers. Values below 0x10000 are
    // therefore printed as numbers and not dereferenced, so an id of 101 becomes "#101".
    if (value < 0x10000) {
        return "#" + std::to_string(value);
    }
    return "\"" + std::string(text) + "\"";
}

// Without this overload a char* argument would convert to const char* and be read as a terminated
// string. An output buffer may hold no text yet, so its address is logged instead.
std::string Text(char* pointer) {
    return Text(static_cast<const void*>(pointer));
}

std::string Text(const void* pointer) {
    if (pointer == nullptr) {
        return "null";
    }
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "0x%" PRIxPTR, reinterpret_cast<uintptr_t>(pointer));
    return buffer;
}

std::string Text(double value) {
    std::ostringstream out;
    // Default stream formatting keeps six significant digits, so 0.1f widened to double still
    // prints as 0.1.
    out << value;
    return out.str();
}

std::string Text(float value) {
    return Text(static_cast<double>(value));
}

// Counts the call, logs it if recording is on, and returns the outcome of the first matching rule,
// or nullopt when none applies.
std::optional<Outcome> Begin(const char* function, std::vector<std::string> args) {
    State& s = S();
    auto known = s.callCountOfLiteral.find(function);
    if (known == s.callCountOfLiteral.end()) {
        auto count = s.callCounts.find(function);
        if (count == s.callCounts.end()) {
            count = s.callCounts.emplace(function, 0).first;
        }
        // The cache holds the address of the counter inside callCounts, so entries there must not
        // move or be erased while the cache still refers to them.
        known = s.callCountOfLiteral.emplace(function, &count->second).first;
    }
    // Numbers start at 1 and advance even when recording is off, so scripted call numbers don't
    // depend on the log.
    const int number = ++*known->second;
    const Call* call = nullptr;
    if (s.recording) {
        s.calls.push_back(Call{function, std::move(args)});
        call = &s.calls.back();
    }
    // Rules are tried in the order they were added. An earlier ScriptEveryCall therefore hides
    // later rules for the same function.
    for (const ScriptRule& rule : s.rules) {
        if (rule.function != function) {
            continue;
        }
        // With recording off, predicates get a shared Call that has the name but no arguments, so
        // they must cope with an empty args list.
        if (call == nullptr) {
            s.unrecordedCall.function.assign(function);
            s.unrecordedCall.args.clear();
            call = &s.unrecordedCall;
        }
        if (rule.when(*call, number)) {
            return rule.outcome;
        }
    }
    return std::nullopt;
}

void ApplyErrors(const std::optional<Outcome>& outcome, GLenum pendingAtStart) {
    if (!outcome) {
        return;
    }
    if (outcome->lastError) {
        S().lastError = *outcome->lastError;
    }
    // An error pending before the call wins over the scripted one. If there was none, the scripted
    // error replaces whatever the call itself has set since.
    if (outcome->glError && pendingAtStart == GL_NO_ERROR) {
        S().pendingGlError = *outcome->glError;
    }
}

}  // namespace detail

using detail::S;

std::string Call::Text() const {
    std::string text = function + "(";
    for (size_t i = 0; i < args.size(); ++i) {
        text += (i == 0 ? "" : ", ") + args[i];
    }
    return text + ")";
}

const std::vector<Call>& Calls() {
    return S().calls;
}

std::vector<std::string> CallNames() {
    std::vector<std::string> names;
    for (const Call& call : S().calls) {
        names.push_back(call.function);
    }
    return names;
}

namespace {
bool IsOneOf(const std::string& name, std::initializer_list<const char*> functions) {
    for (const char* function : functions) {
        if (name == function) {
            return true;
        }
    }
    return false;
}
}  // namespace

std::vector<std::string> CallNamesOf(std::initializer_list<const char*> functions) {
    std::vector<std::string> names;
    for (const Call& call : S().calls) {
        if (IsOneOf(call.function, functions)) {
            names.push_back(call.function);
        }
    }
    return names;
}

std::vector<std::string> CallTextsOf(std::initializer_list<const char*> functions) {
    std::vector<std::string> texts;
    for (const Call& call : S().calls) {
        if (IsOneOf(call.function, functions)) {
            texts.push_back(call.Text());
        }
    }
    return texts;
}

// Counts log entries, not the counters in Begin, so unrecorded or cleared calls are left out.
int CountCalls(const std::string& function) {
    int count = 0;
    for (const Call& call : S().calls) {
        count += call.function == function ? 1 : 0;
    }
    return count;
}

// nth starts at 1; zero or a negative value finds nothing. The pointer refers into the log and may
// dangle once another call is recorded or the log is cleared.
const Call* FindCall(const std::string& function, int nth) {
    for (const Call& call : S().calls) {
        if (call.function == function && --nth == 0) {
            return &call;
        }
    }
    return nullptr;
}

// Call counters and rules survive: after two calls and a clear, the next call is still number 3.
void ClearCalls() {
    S().calls.clear();
}

void ClearRecords() {
    detail::State& s = S();
    s.calls.clear();
    s.debugOutput.clear();
    s.messageBoxes.clear();
    s.uniformUploads.clear();
}

void SetRecording(bool on) {
    S().recording = on;
}

const std::vector<std::string>& DebugOutput() {
    return S().debugOutput;
}

Outcome Returns(intptr_t result) {
    Outcome outcome;
    outcome.result = result;
    return outcome;
}

Outcome Fails(intptr_t result, DWORD lastError) {
    Outcome outcome;
    outcome.result = result;
    outcome.lastError = lastError;
    return outcome;
}

Outcome RaisesGlError(GLenum error) {
    Outcome outcome;
    outcome.glError = error;
    return outcome;
}

// nth is compared with the count kept since the last Reset, not since this rule was added. After
// two calls, nth = 3 means the next one.
void ScriptCall(const std::string& function, int nth, Outcome outcome) {
    S().rules.push_back(detail::ScriptRule{
        function, [nth](const Call&, int number) { return number == nth; }, outcome});
}

void ScriptEveryCall(const std::string& function, Outcome outcome) {
    S().rules.push_back(
        detail::ScriptRule{function, [](const Call&, int) { return true; }, outcome});
}

void ScriptCallWhen(const std::string& function, CallPredicate when, Outcome outcome) {
    S().rules.push_back(detail::ScriptRule{function, std::move(when), outcome});
}

void Reset() {
    detail::State& s = S();
    // Local memory and open descriptors are released first, because the assignment below discards
    // the records that track them.
    system_rules::FreeAllLocal(s.localMemory);
    for (auto& entry : s.files) {
        if (entry.second.descriptor >= 0) {
            detail::CloseDescriptor(entry.second.descriptor);
        }
    }
    s = detail::State{};
    FailAllocationsFrom(0);
    LimitReadsTo(0);
    FailCrtCall("", 0, 0);
    detail::ForgetStrayCloses();
}

}  // namespace fake
