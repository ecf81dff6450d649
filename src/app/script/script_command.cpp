/*
 * Reads a script text into a list of commands, one per line, and collects a message for each bad
 * line. parse_script cuts the text into lines and each line into tokens, looks the first token up
 * in kVerbs, and lets parse_arguments pull the rest through a LineParser in the order the
 * command's syntax has them. Trouble at these stages is thrown as a LineError and caught in
 * parse_script's loop, so one bad line costs only its own command. Nothing is executed here; the
 * arguments are only checked for form, type and range.
 */
#include "app/script/script_command.h"

#include "app/data/json_depth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace app {

using Json = nlohmann::json;

namespace {

// The word readers use text; begin and end are offsets into the line, so LineParser::text() can
// cut out several words with their original spacing.
struct Token {
    std::string text;
    std::size_t begin = 0;
    std::size_t end = 0;
};

/// Why a line is bad; caught per line, never leaves this file.
struct LineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Index just past the string literal opening at `i`.
std::size_t skip_string(std::string_view s, std::size_t i) {
    for (++i; i < s.size(); ++i) {
        // Steps over the escaped character, so \" does not close the string; a backslash at the
        // very end runs past the line and becomes an error.
        if (s[i] == '\\') ++i;
        else if (s[i] == '"') return i + 1;
    }
    throw LineError("unterminated string");
}

/// Index just past the bracketed literal opening at `i`, strings inside included.
std::size_t skip_brackets(std::string_view s, std::size_t i) {
    // One counter serves both kinds of bracket, so [1} ends here and is refused only when value()
    // parses it as JSON.
    int depth = 0;
    while (i < s.size()) {
        const char c = s[i];
        // Strings are skipped whole, so a bracket inside one is not counted: ["]"] ends at its
        // last character.
        if (c == '"') { i = skip_string(s, i); continue; }
        if (c == '[' || c == '{') ++depth;
        if ((c == ']' || c == '}') && --depth == 0) return i + 1;
        ++i;
    }
    throw LineError("unclosed bracket");
}

// No newline, as parse_script has already split on it; '\r' covers lines that end in CRLF.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::vector<Token> tokenize(std::string_view s) {
    std::vector<Token> out;
    std::size_t i = 0;
    while (i < s.size()) {
        if (is_space(s[i])) { ++i; continue; }
        // Starts a comment only where a token would start: a#b stays one word, and a # inside a
        // string is text.
        if (s[i] == '#') break;
        std::size_t end = i;
        // A bare word keeps end at i and grows in the loop below. Text stuck to a literal joins
        // it, so "a"b is one token, which the JSON parser then refuses.
        if (s[i] == '"') end = skip_string(s, i);
        else if (s[i] == '[' || s[i] == '{') end = skip_brackets(s, i);
        while (end < s.size() && !is_space(s[end])) ++end;  // a literal runs on to the next space
        // The end is past i here, so a token is never empty; word() and text() call front()
        // relying on that.
        out.push_back({std::string(s.substr(i, end - i)), i, end});
        i = end;
    }
    return out;
}

struct Verb {
    const char* name;
    CommandKind kind;
};

// parse_script searches this by spelling and command_name() by kind. A new command needs a row
// here and a case in parse_arguments: without the row it cannot be written in a script and its
// name comes out as "?".
constexpr std::array kVerbs{
    Verb{"load", CommandKind::Load}, Verb{"dt", CommandKind::Dt}, Verb{"frames", CommandKind::Frames},
    Verb{"sleep", CommandKind::Sleep}, Verb{"wait", CommandKind::Wait}, Verb{"until", CommandKind::Until},
    Verb{"press", CommandKind::Press}, Verb{"call", CommandKind::Call}, Verb{"set", CommandKind::Set},
    Verb{"set-static", CommandKind::SetStatic}, Verb{"activate", CommandKind::Activate}, Verb{"pref", CommandKind::Pref},
    Verb{"pref-delete", CommandKind::PrefDelete}, Verb{"save", CommandKind::Save}, Verb{"input", CommandKind::Input},
    Verb{"move", CommandKind::Move}, Verb{"key", CommandKind::Key}, Verb{"aim", CommandKind::Aim},
    Verb{"mouse", CommandKind::Mouse}, Verb{"mouse-button", CommandKind::MouseButton},
    Verb{"place", CommandKind::Place},
    Verb{"expect", CommandKind::Expect}, Verb{"expect-static", CommandKind::ExpectStatic},
    Verb{"expect-active", CommandKind::ExpectActive}, Verb{"expect-missing", CommandKind::ExpectMissing},
    Verb{"expect-pref", CommandKind::ExpectPref}, Verb{"expect-pref-absent", CommandKind::ExpectPrefAbsent},
    Verb{"expect-time-scale", CommandKind::ExpectTimeScale}, Verb{"expect-scene", CommandKind::ExpectScene},
    Verb{"expect-log", CommandKind::ExpectLog}, Verb{"expect-no-log", CommandKind::ExpectNoLog},
    Verb{"expect-call", CommandKind::ExpectCall},
    Verb{"hit", CommandKind::Hit}, Verb{"dump", CommandKind::Dump}, Verb{"screenshot", CommandKind::Screenshot},
    Verb{"ad", CommandKind::Ad}, Verb{"input-style", CommandKind::InputStyle},
};

/// Reads the arguments of one line in order.
class LineParser {
public:
    // The line is kept as a view, so its text must outlive the parser; the tokens' offsets must
    // belong to that same line.
    LineParser(std::string_view line, std::vector<Token> tokens) : line_(line), tokens_(std::move(tokens)) {}

    [[nodiscard]] bool more() const { return next_ < tokens_.size(); }
    [[nodiscard]] std::size_t left() const { return tokens_.size() - next_; }

    /// A name: a bare word, or a JSON string when it holds spaces.
    std::string word(const char* what) {
        const Token& t = take(what);
        // Only an opening quote brings in JSON: Door/Handle is taken as it stands, "Front Door" is
        // decoded, and 12 is the word 12.
        if (t.text.front() != '"') return t.text;
        const Json j = literal_of(t, what);
        if (!j.is_string()) throw LineError(std::string(what) + " must be a word or a string");
        return j.get<std::string>();
    }
    Json value(const char* what) { return literal_of(take(what), what); }
    double number(const char* what) {
        const Json j = value(what);
        if (!j.is_number()) throw LineError(std::string(what) + " must be a number, got " + j.dump());
        return j.get<double>();
    }
    double seconds(const char* what, double most = kMaxScriptSeconds) {
        const double s = number(what);
        if (!(s >= 0.0) || !std::isfinite(s)) throw LineError(std::string(what) + " must be 0 or more seconds");
        if (s > most) throw LineError(std::string(what) + " must be at most " + Json(most).dump() + " seconds, got " +
                                      Json(s).dump());
        return s;
    }
    // Accepts 5 but not 5.0, which JSON reads as a floating number. The limit has to fit an int,
    // since the result is narrowed after the check; the default of a billion does.
    int whole(const char* what, long long most = 1'000'000'000) {
        const Json j = value(what);
        if (!j.is_number_integer() || j.get<long long>() < 0)
            throw LineError(std::string(what) + " must be a whole number 0 or more, got " + j.dump());
        if (j.get<long long>() > most)
            throw LineError(std::string(what) + " must be at most " + std::to_string(most) + ", got " + j.dump());
        return static_cast<int>(j.get<long long>());
    }
    // Returns on an exact match; the list gathered on the way is complete only when nothing
    // matched, which is when the message needs it, as in down|up|press.
    std::string choice(const char* what, std::initializer_list<const char*> options) {
        std::string w = word(what);
        std::string list;
        for (const char* o : options) {
            if (w == o) return w;
            list += (list.empty() ? "" : "|") + std::string(o);
        }
        throw LineError(std::string(what) + " must be " + list + ", got \"" + w + "\"");
    }
    /// The rest of the line as text: one JSON string, or the raw words as written.
    std::string text(const char* what) {
        if (!more()) throw LineError(std::string("missing ") + what);
        const Token& first = tokens_[next_];
        // A single quoted string is decoded. Otherwise the line is sliced from the first word to
        // the last: a   b # note gives a   b with its inner spaces and without the comment, and
        // quotes stay in when more words follow.
        if (first.text.front() == '"' && next_ + 1 == tokens_.size()) return word(what);
        const auto begin = first.begin;
        const auto end = tokens_.back().end;
        next_ = tokens_.size();
        return std::string(line_.substr(begin, end - begin));
    }
    // Call after the last argument: surplus words are an error rather than silently dropped.
    void done() {
        if (more()) throw LineError("unexpected \"" + tokens_[next_].text + "\" at the end");
    }

private:
    const Token& take(const char* what) {
        if (!more()) throw LineError(std::string("missing ") + what);
        return tokens_[next_++];
    }
    static Json literal_of(const Token& t, const char* what) {
        Json j;
        try {
            j = Json::parse(t.text);
        } catch (const Json::exception&) {
            throw LineError(std::string(what) + " must be a JSON literal (strings in double quotes), got " + t.text);
        }
        // Each JSON argument comes through here, so the depth limit holds for all of them.
        if (too_deep(j))
            throw LineError(std::string(what) + " nests deeper than " + std::to_string(kMaxJsonDepth) +
                            " levels of arrays and objects");
        return j;
    }

    std::string_view line_;
    std::vector<Token> tokens_;
    std::size_t next_ = 1;
};

PrefType pref_type(LineParser& p) {
    const std::string t = p.choice("the type", {"int", "float", "string"});
    return t == "int" ? PrefType::Int : t == "float" ? PrefType::Float : PrefType::String;
}

void check_pref_value(const ScriptCommand& c) {
    // An int preference refuses 1.0, while a float one takes 1 as well as 1.5.
    const bool fits = c.pref_type == PrefType::Int      ? c.value.is_number_integer()
                      : c.pref_type == PrefType::Float ? c.value.is_number()
                                                       : c.value.is_string();
    if (!fits) throw LineError("the value " + c.value.dump() + " is not a " +
                               (c.pref_type == PrefType::Int ? "whole number" :
                                c.pref_type == PrefType::Float ? "number" : "string"));
}

/// The rest of `expect PATH COMPONENT ...`: a field and its value, a transform value with an
/// optional tolerance, or an animator parameter and its value.
void parse_expected(ScriptCommand& c, LineParser& p) {
    c.name = p.word("the field");
    // The line expect Door Animator parameter Open true puts parameter in name, Open in subject
    // and true in value.
    if (c.component == "Animator" && c.name == "parameter") c.subject = p.word("the parameter");
    c.value = p.value("the value");
    if (c.component != "Transform") return;
    if (std::find_if(std::begin(kTransformValues), std::end(kTransformValues),
                     [&](const char* v) { return c.name == v; }) == std::end(kTransformValues))
        throw LineError("a Transform has position, rotation, local-position and local-rotation, not \"" + c.name +
                        "\"");
    if (!c.value.is_array() || c.value.size() != 3 ||
        !std::all_of(c.value.begin(), c.value.end(), [](const Json& v) { return v.is_number(); }))
        throw LineError("a Transform " + c.name + " is [x, y, z], got " + c.value.dump());
    // Without "within" the tolerance stays unset, so the user of the command can tell that from a
    // written 0.
    if (p.more()) {
        p.choice("the word after the value", {"within"});
        c.tolerance = p.number("the tolerance");
        if (!(*c.tolerance >= 0.0)) throw LineError("the tolerance must be 0 or more");
    }
}

// Each read from p uses up the next token, so the order of statements in a case is the command's
// syntax; swapping two changes what scripts must say. The cases leave by break, not return, so
// that the closing done() applies to them.
void parse_arguments(ScriptCommand& c, LineParser& p) {
    switch (c.kind) {
    case CommandKind::Load:
    case CommandKind::ExpectScene: c.number = p.whole("the build index"); break;
    case CommandKind::Dt:
        c.number = p.seconds("the frame time", 1.0);
        if (c.number < kMinFrameTime) throw LineError("the frame time must be at least " + Json(kMinFrameTime).dump() +
                                                      " seconds, more than 0");
        break;
    case CommandKind::Frames: c.number = p.whole("the frame count", kMaxScriptFrames); break;
    case CommandKind::Sleep: c.number = p.seconds("the seconds", kMaxSleepSeconds); break;
    case CommandKind::Wait: c.number = p.seconds("the seconds"); break;
    case CommandKind::Until:
        c.path = p.word("the object path");
        c.component = p.word("the component");
        c.name = p.word("the field");
        c.value = p.value("the value");
        if (p.more()) {
            p.choice("\"timeout\"", {"timeout"});
            c.timeout = p.seconds("the timeout");
        }
        break;
    case CommandKind::Press:
    case CommandKind::Aim:
    case CommandKind::Dump: c.path = p.word("the object path"); break;
    case CommandKind::Call:
        c.path = p.word("the object path");
        c.component = p.word("the component");
        c.name = p.word("the operation");
        if (p.more()) c.value = p.value("the argument");
        break;
    case CommandKind::Expect:
        c.path = p.word("the object path");
        c.component = p.word("the component");
        parse_expected(c, p);
        break;
    // Reads a path first, then shares the component, field and value of the static forms.
    case CommandKind::Set:
        c.path = p.word("the object path");
        [[fallthrough]];
    case CommandKind::SetStatic:
    case CommandKind::ExpectStatic:
        c.component = p.word("the component");
        c.name = p.word("the field");
        c.value = p.value("the value");
        break;
    case CommandKind::Pref:
    case CommandKind::ExpectPref:
        c.pref_type = pref_type(p);
        c.name = p.word("the key");
        c.value = p.value("the value");
        check_pref_value(c);
        break;
    case CommandKind::PrefDelete: c.name = p.word("the key"); break;
    case CommandKind::Save: break;
    case CommandKind::Input:
        c.name = p.word("the input flag");
        c.mode = p.choice("the action", {"hold", "release", "press"});
        break;
    case CommandKind::Move:
        c.number = p.number("the x axis");
        c.number2 = p.number("the z axis");
        break;
    case CommandKind::Key:
        c.name = p.word("the key name");
        c.mode = p.choice("the action", {"down", "up", "press"});
        break;
    case CommandKind::Mouse:
        c.number = p.number("the pixels moved right");
        c.number2 = p.number("the pixels moved down");
        break;
    case CommandKind::MouseButton:
        c.name = p.choice("the mouse button", {"left", "right", "middle"});
        c.mode = p.choice("the action", {"down", "up"});
        break;
    case CommandKind::InputStyle: c.mode = p.choice("the input style", {"touch", "desktop"}); break;
    case CommandKind::ExpectActive:
    case CommandKind::Activate:
        c.path = p.word("the object path");
        c.value = p.value("true or false");
        if (!c.value.is_boolean())
            throw LineError(std::string(command_name(c.kind)) + " takes true or false, got " + c.value.dump());
        break;
    case CommandKind::ExpectMissing: c.path = p.word("the object path"); break;
    case CommandKind::Place:
        c.path = p.word("the object path");
        c.value = p.value("the world position [x, y, z]");
        if (!c.value.is_array() || c.value.size() != 3 ||
            !std::all_of(c.value.begin(), c.value.end(), [](const Json& v) { return v.is_number(); }))
            throw LineError("place takes a world position [x, y, z], got " + c.value.dump());
        break;
    case CommandKind::ExpectPrefAbsent: c.name = p.word("the key"); break;
    case CommandKind::ExpectCall:
        c.path = p.word("the object path");
        c.component = p.word("the component");
        c.name = p.word("the operation");
        // The argument is optional but sits before the value, so the count decides: with true left
        // it is the value, with 3 true left 3 is the argument. Three words left give the first to
        // the value, and done() refuses the next.
        if (p.left() == 2) c.argument = p.value("the argument");
        c.value = p.value("the value");
        break;
    case CommandKind::ExpectTimeScale: c.number = p.number("the time scale"); break;
    case CommandKind::ExpectLog:
    case CommandKind::ExpectNoLog: c.name = p.text("the text"); break;
    case CommandKind::Hit:
        c.path = p.word("the object path");
        c.number = p.number("the damage");
        c.mode = p.more() ? p.choice("the source", {"player", "npc", "explosion"}) : "player";
        if (p.more()) c.subject = p.word("the attacker");
        break;
    case CommandKind::Screenshot: c.name = p.word("the file"); break;
    case CommandKind::Ad:
        c.mode = p.choice("the network", {"main", "video", "social"});
        c.component = p.choice("the ad kind", {"banner", "rectangle", "interstitial", "video", "rewarded"});
        c.name = p.choice("the result", {"loaded", "failed", "completed", "skipped", "closed", "show-failed"});
        break;
    }
    p.done();
}

std::string trimmed(std::string_view s) {
    while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
    while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
    return std::string(s);
}

}  // namespace

const char* command_name(CommandKind kind) {
    for (const Verb& v : kVerbs)
        if (v.kind == kind) return v.name;
    return "?";
}

std::vector<ScriptCommand> parse_script(std::string_view text, std::vector<ScriptSyntaxError>& errors) {
    std::vector<ScriptCommand> out;
    int number = 0;
    std::size_t pos = 0;
    // At the end pos becomes size() + 1, not size(), so a last line without a newline is read and
    // the loop still stops. Text ending in a newline gives one more empty line, which the check
    // for no tokens skips.
    while (pos <= text.size()) {
        const std::size_t nl = text.find('\n', pos);
        const std::string_view line = text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
        pos = nl == std::string_view::npos ? text.size() + 1 : nl + 1;
        ++number;
        std::string verb;
        try {
            std::vector<Token> tokens = tokenize(line);
            // Blank and comment lines yield nothing but have been counted, so line numbers match
            // the script's.
            if (tokens.empty()) continue;
            ScriptCommand c;
            c.line = number;
            // Taken before the tokens are moved into the parser below; ending at the last token
            // leaves out the comment.
            c.text = trimmed(line.substr(0, tokens.back().end));
            verb = tokens.front().text;
            const Verb* found = nullptr;
            for (const Verb& v : kVerbs)
                if (verb == v.name) found = &v;
            if (!found) {
                const std::string unknown = verb;
                // Cleared so the handler does not put the unknown name in front of a message that
                // already holds it.
                verb.clear();
                throw LineError("unknown command \"" + unknown + "\"");
            }
            c.kind = found->kind;
            LineParser parser(line, std::move(tokens));
            parse_arguments(c, parser);
            // Reached only when the whole line parsed. A bad line adds an error instead and the
            // loop goes on, so the returned list can be incomplete: look at errors before running
            // it.
            out.push_back(std::move(c));
        } catch (const LineError& e) {
            errors.push_back({number, verb.empty() ? e.what() : verb + ": " + e.what()});
        }
    }
    return out;
}

}  // namespace app
