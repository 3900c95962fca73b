#include "ls/server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "front/fixes.h"
#include "ls/transport.h"
#include "state/report.h"

namespace topicvet {
namespace {

using nlohmann::json;

// Ask writes this address into its requests, so it must be the one that the constructor opens;
// another would be answered with null.
constexpr const char* kUri = "file:///help/a.hlp";

/// A session with `text` open, its answers so far dropped.
struct Session {
  ServerState s;

  explicit Session(const std::string& text) {
    // With no capabilities given, the session counts characters in UTF-16 units, which equal bytes
    // for the ASCII texts used here.
    Send({{"jsonrpc", "2.0"},
          {"id", 0},
          {"method", "initialize"},
          {"params", {{"capabilities", json::object()}}}});
    Send({{"jsonrpc", "2.0"},
          {"method", "textDocument/didOpen"},
          {"params",
           {{"textDocument",
             {{"uri", kUri}, {"version", 1}, {"text", text}}}}}});
  }

  /// Handles `message` and gives the last answer to it.
  json Send(json message) {
    // Cleared first, so that an answer left from an earlier message is not taken for this one's. A
    // message that is answered with nothing gives null.
    s.outbox.clear();
    HandleMessage(s, message);
    // Decoded, because a message may lie in the outbox as bytes encoded already.
    return s.outbox.empty() ? json() : Decoded(s.outbox.back());
  }

  json Ask(const std::string& method, json params) {
    // Replaces a `textDocument` that the caller set; a test that needs another document has to use
    // Send.
    params["textDocument"] = {{"uri", kUri}};
    return Send({{"jsonrpc", "2.0"},
                 {"id", 7},
                 {"method", method},
                 {"params", std::move(params)}});
  }

  json At(const std::string& method, int line, int character) {
    return Ask(method,
               {{"position", {{"line", line}, {"character", character}}}});
  }
};

const std::string kHelp =
    ".ENTRY Index\r\nSee ~the list~List~ and ~x~Gone~.\r\n.END\r\n"
    ".ENTRY List\r\nback to ~it~Index~\r\n.end\r\n";

TEST(ServerTest, DiagnosticsOnOpen) {
  Session session(kHelp);
  session.s.outbox.clear();
  // Opening the document again under the same address makes the server publish its diagnostics as
  // the last message.
  json open = session.Send(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/didOpen"},
       {"params",
        {{"textDocument", {{"uri", kUri}, {"version", 2}, {"text", kHelp}}}}}});
  ASSERT_EQ(open["method"], "textDocument/publishDiagnostics");
  std::string codes;
  for (const json& d : open["params"]["diagnostics"]) {
    // A diagnostic without a code is listed by its source. The string also pins the order in which
    // they are sent.
    codes += d.value("code", d["source"].get<std::string>()) + " ";
  }
  EXPECT_EQ(codes, "bad-command missing-end undefined-entry topicvet-ls ");
}

// One request at a position in kHelp.
struct RequestCase {
  const char* method;
  int line;
  int character;
  const char* expected;  ///< the answer's result, as JSON
};

const RequestCase kRequests[] = {
    {"textDocument/definition", 1, 18,
     R"({"range":{"end":{"character":11,"line":3},"start":{"character":7,"line":3}},"uri":"file:///help/a.hlp"})"},
    {"textDocument/definition", 1, 28, "null"},
    {"textDocument/definition", 1, 1, "null"},
    {"textDocument/references", 0, 9,
     R"([{"range":{"end":{"character":12,"line":0},"start":{"character":7,"line":0}},"uri":"file:///help/a.hlp"},{"range":{"end":{"character":17,"line":4},"start":{"character":12,"line":4}},"uri":"file:///help/a.hlp"}])"},
    {"textDocument/hover", 1, 18,
     R"({"contents":{"kind":"markdown","value":"Topic `List`: defined at line 4, 1 link\n\nFrom the start: `Index` → `List`"},"range":{"end":{"character":18,"line":1},"start":{"character":14,"line":1}}})"},
    {"textDocument/prepareRename", 3, 8,
     R"({"placeholder":"List","range":{"end":{"character":11,"line":3},"start":{"character":7,"line":3}}})"},
    {"textDocument/completion", 1, 1, R"({"isIncomplete":false,"items":[]})"},
};

TEST(ServerTest, RequestsOnASmallHelp) {
  Session session(kHelp);
  for (const RequestCase& c : kRequests) {
    json answer = session.At(c.method, c.line, c.character);
    EXPECT_EQ(answer["result"].dump(), c.expected)
        << c.method << " at " << c.line << ":" << c.character;
  }
}

// A name's backticks and Markdown stay inside the hover's code span.
TEST(ServerTest, HoverShowsANameAsItIs) {
  Session session(".ENTRY `` **b**\r\nx\r\n.END\r\n");
  json hover = session.At("textDocument/hover", 0, 8);
  // The name holds a run of two backticks, so the span is fenced with three, and a space on each
  // side keeps the name's own backticks apart from the fence.
  EXPECT_EQ(hover["result"]["contents"]["value"],
            "Topic ``` `` **b** ```: defined at line 1, 0 links\n\nFrom the "
            "start: ``` `` **b** ```");
}

TEST(ServerTest, CompletionInATargetOffersEveryTopic) {
  Session session(".ENTRY Index\r\nsee ~x~\r\n~y~Gone~\r\n.END\r\n");
  // Character 7 is the end of the line, right after the second tilde, where a target would begin.
  // Gone has no entry and is offered all the same, because a link names it.
  json items = session.At("textDocument/completion", 1, 7)["result"]["items"];
  std::string labels;
  for (const json& item : items)
    labels += item["label"].get<std::string>() + " ";
  EXPECT_EQ(labels, "Index Gone ");
}

TEST(ServerTest, RenameEditsTheEntryAndEveryLink) {
  Session session(kHelp);
  json rename = session.Ask(
      "textDocument/rename",
      {{"position", {{"line", 3}, {"character", 8}}}, {"newName", "Items"}});
  json edits = rename["result"]["changes"][kUri];
  ASSERT_EQ(edits.size(), 2u);
  for (const json& e : edits) EXPECT_EQ(e["newText"], "Items");
  // Index is a topic already, so the request is well formed but fails, with kRequestFailed. The
  // name with a tilde is a bad parameter instead, with kInvalidParams, as a tilde ends a link's
  // target.
  json taken = session.Ask(
      "textDocument/rename",
      {{"position", {{"line", 3}, {"character", 8}}}, {"newName", "Index"}});
  EXPECT_EQ(taken["error"]["code"], -32803);
  json bad = session.Ask(
      "textDocument/rename",
      {{"position", {{"line", 3}, {"character", 8}}}, {"newName", "a~b"}});
  EXPECT_EQ(bad["error"]["code"], -32602);
}

/// `text` with the edits of a rename applied: ASCII text, positions in
/// protocol lines (ended by CR LF, CR or LF) and bytes.
std::string ApplyEdits(const std::string& text, const json& edits) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Steps over the CR of a CR LF so that the pair starts one line, not two: "a\r\nb\nc" gives
    // the starts 0, 3 and 5.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    if (text[i] == '\r' || text[i] == '\n') starts.push_back(i + 1);
  }
  // The line must be one that the text has, as the index is not checked. A text that ends in a
  // line break has one more, empty line after it.
  auto offset = [&](const json& p) {
    return starts[p["line"].get<std::size_t>()] +
           p["character"].get<std::size_t>();
  };
  std::vector<std::tuple<std::size_t, std::size_t, std::string>> spans;
  for (const json& e : edits) {
    spans.emplace_back(offset(e["range"]["start"]), offset(e["range"]["end"]),
                       e["newText"].get<std::string>());
  }
  // Sorted from the last to the first, so that a replacement of another length does not shift the
  // offsets of those still to be made.
  std::sort(spans.rbegin(), spans.rend());
  std::string out = text;
  for (const auto& [begin, end, replacement] : spans) {
    out.replace(begin, end - begin, replacement);
  }
  return out;
}

// A rename asked for at a position of `text`, and what should come of it.
struct RenameCase {
  std::string text;
  int line;
  int character;
  std::string new_name;
  /// The text after the rename; empty when it is refused.
  std::string renamed;
};

// After these 248 bytes and two tilde characters a link's name begins at byte 251 of its line.
// Abcd then ends at 254 with its closing tilde at 255, the last byte kept, while Abcde pushes the
// tilde to 256.
const std::string kLong(248, 'x');

// Positions are on the name to be renamed, at its entry or in a link. The accepted cases also hold
// text that must come through unchanged, such as the escaped tilde after the link to A\B.
// "Exactly15Bytes!" is the longest name allowed and "Sixteen bytes!!!" is one byte over.
// ThisNameIsLongerXX is cut to ThisNameIsLonge, so that link belongs to the entry even though its
// text differs.
const RenameCase kRenames[] = {
    {".ENTRY My Topic\r\nsee ~x~My Topic~.\r\n.END\r\n", 0, 8, "New Name",
     ".ENTRY New Name\r\nsee ~x~New Name~.\r\n.END\r\n"},
    {".ENTRY A\\B\r\n~x~A\\B~ \\~\r\n.END\r\n", 1, 4, "C\\D",
     ".ENTRY C\\D\r\n~x~C\\D~ \\~\r\n.END\r\n"},
    // A CR-less buffer of no file is a DOS buffer, to its last byte.
    {".ENTRY A\n~x~A~", 1, 3, "Bee", ".ENTRY Bee\n~x~Bee~"},
    // After a lone LF inside a checker line.
    {".ENTRY A\r\nx\ny ~v~A~\r\n.END\r\n", 2, 6, "Zed",
     ".ENTRY Zed\r\nx\ny ~v~Zed~\r\n.END\r\n"},
    {".ENTRY A\r\n~x~A~\r\n.END\r\n", 0, 7, "Exactly15Bytes!",
     ".ENTRY Exactly15Bytes!\r\n~x~Exactly15Bytes!~\r\n.END\r\n"},
    // Refused: names cut at 15 bytes, which a rename cannot keep whole.
    {".ENTRY ThisNameIsLongerThan15\r\nx\r\n.END\r\n", 0, 8, "Short", ""},
    {".ENTRY ThisNameIsLonge\r\n~x~ThisNameIsLongerXX~\r\n.END\r\n", 0, 8,
     "Short", ""},
    // Refused: new names that are no topic names, or are taken.
    {".ENTRY A\r\nx\r\n.END\r\n", 0, 7, "", ""},
    {".ENTRY A\r\nx\r\n.END\r\n", 0, 7, "Sixteen bytes!!!", ""},
    {".ENTRY A\r\nx\r\n.END\r\n", 0, 7, "a\tb", ""},
    {".ENTRY A\r\nx\r\n.END\r\n", 0, 7, "a\x1a", ""},
    {".ENTRY A\r\nx\r\n.END\r\n", 0, 7, "a\nb", ""},
    {".ENTRY A\r\n~x~B~\r\n.END\r\n", 0, 7, "B", ""},
    // Refused: the link would move past the 255 bytes its line keeps.
    {".ENTRY A\r\n" + kLong + "~~A~\r\n.END\r\n", 0, 7, "Abcde", ""},
    // Its closing tilde at the line's 255th byte, the link still counts.
    {".ENTRY A\r\n" + kLong + "~~A~\r\n.END\r\n", 0, 7, "Abcd",
     ".ENTRY Abcd\r\n" + kLong + "~~Abcd~\r\n.END\r\n"},
};

TEST(ServerTest, RenamesTouchOnlyNames) {
  for (const RenameCase& c : kRenames) {
    Session session(c.text);
    json position = {{"line", c.line}, {"character", c.character}};
    json answer = session.Ask("textDocument/rename", {{"position", position},
                                                      {"newName", c.new_name}});
    // Asked after the rename, which only returns edits and leaves the server's document as it was.
    // Its answer is checked just for accepted cases, since it is not told the new name that some
    // refusals depend on.
    json prepared =
        session.Ask("textDocument/prepareRename", {{"position", position}});
    if (c.renamed.empty()) {
      EXPECT_TRUE(answer.contains("error")) << c.text << " to " << c.new_name;
      continue;
    }
    ASSERT_TRUE(answer.contains("result")) << c.text << ": " << answer.dump();
    EXPECT_TRUE(prepared.contains("result")) << c.text;
    // Comparing the whole text shows that the names changed and also that nothing around them did.
    EXPECT_EQ(ApplyEdits(c.text, answer["result"]["changes"][kUri]), c.renamed)
        << c.text;
  }
  // A whole CR-less file read as it is: its "name" runs across the buffer's
  // lines, and is refused before a rename is offered.
  Session as_is("");
  // A second initialize, because lineEnds is read there and the constructor gave none. The
  // document is then opened again so that it is read under the new setting.
  as_is.Send({{"jsonrpc", "2.0"},
              {"id", 1},
              {"method", "initialize"},
              {"params", {{"initializationOptions", {{"lineEnds", "asis"}}}}}});
  as_is.Send(
      {{"jsonrpc", "2.0"},
       {"method", "textDocument/didOpen"},
       {"params",
        {{"textDocument",
          {{"uri", kUri}, {"text", ".ENTRY Contents\nWelcome\n.END\n"}}}}}});
  json prepared = as_is.At("textDocument/prepareRename", 0, 8);
  EXPECT_TRUE(prepared.contains("error")) << prepared.dump();
}

TEST(ServerTest, CodeActionsAddAnEntryWriteEndAndFixAll) {
  Session session(kHelp);
  // The range runs past the last line of kHelp, so it covers each problem in the text.
  json range = {{"start", {{"line", 0}, {"character", 0}}},
                {"end", {{"line", 9}, {"character", 0}}}};
  json actions = session.Ask(
      "textDocument/codeAction",
      {{"range", range}, {"context", {{"only", {"quickfix"}}}}})["result"];
  // One fix is for the link to Gone, which has no entry, and one for the lower-case .end. The new
  // entry's text ends its lines in CR LF, as the document does.
  ASSERT_EQ(actions.size(), 2u);
  EXPECT_EQ(actions[0]["title"], "Add an entry for Gone");
  EXPECT_EQ(actions[0]["edit"]["changes"][kUri][0]["newText"],
            ".ENTRY Gone\r\n\r\n.END\r\n");
  EXPECT_EQ(actions[1]["title"], "Write .END");
  // Fix-all, alone when asked for: the .end, and no other fix.
  json all = session.Ask(
      "textDocument/codeAction",
      {{"range", range}, {"context", {{"only", {"source.fixAll"}}}}})["result"];
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0]["kind"], "source.fixAll");
  json edits = all[0]["edit"]["changes"][kUri];
  ASSERT_EQ(edits.size(), 1u);
  EXPECT_EQ(edits[0]["newText"], ".END");
  EXPECT_EQ(edits[0]["range"]["start"]["line"], 5);
  // Once the text is mended, the plan kept for it goes with the old text.
  std::string mended = kHelp;
  mended.replace(mended.rfind(".end"), 4, ".END");
  // A change without a range replaces the whole text.
  session.Send({{"jsonrpc", "2.0"},
                {"method", "textDocument/didChange"},
                {"params",
                 {{"textDocument", {{"uri", kUri}, {"version", 3}}},
                  {"contentChanges", {{{"text", mended}}}}}}});
  json none = session.Ask(
      "textDocument/codeAction",
      {{"range", range}, {"context", {{"only", {"source.fixAll"}}}}})["result"];
  EXPECT_EQ(none.size(), 0u) << none.dump();
}

TEST(ServerTest, FixAllGivesWhatTopicvetCiFixHintsGives) {
  static const char* const kLines[] = {
      ".ENTRY A", ".ENTRY b", ".entry C", ".END",  ".end", ".End  ",    "text",
      "a\tb",     "~x~a~",    "~y~B~",    "~z~c~", "~bad", "\t~t~a\tb~"};
  std::mt19937 random(19);
  for (int round = 0; round < 300; ++round) {
    std::string dos;
    int lines = static_cast<int>(random() % 10);
    for (int i = 0; i < lines; ++i) {
      dos += kLines[random() % std::size(kLines)];
      dos += "\r\n";
    }
    if (random() % 5 == 0) dos += "\x1a";
    // The editor shows its hints: fix-all is topicvet-ci's --fix --hints.
    FixOptions with_hints = DefaultFixes();
    with_hints.count_hints = true;
    std::string fixed = FixToTheEnd(dos, with_hints).fixed;
    std::string buffer_lf = dos;
    std::erase(buffer_lf, '\r');
    // The buffer as the file has it, and as an editor that strips the CRs
    // sends it: its LF stands for CR LF, and so does the fix's.
    for (const std::string& buffer : {dos, buffer_lf}) {
      SCOPED_TRACE("buffer: " + json(buffer).dump());
      Session session(buffer);
      json all =
          session.Ask("textDocument/codeAction",
                      {{"range",
                        {{"start", {{"line", 0}, {"character", 0}}},
                         {"end", {{"line", 0}, {"character", 0}}}}},
                       {"context", {{"only", {"source.fixAll"}}}}})["result"];
      std::string after =
          all.empty() ? buffer
                      : ApplyEdits(buffer, all[0]["edit"]["changes"][kUri]);
      if (buffer.find('\r') == std::string::npos) {
        std::string crlf;
        for (char c : after) {
          if (c == '\n') crlf += '\r';
          crlf += c;
        }
        after = crlf;
      }
      EXPECT_EQ(after, fixed);
    }
  }
}

TEST(ServerTest, ProtocolOrder) {
  // A bare state instead of a Session, whose constructor would have initialized it. The request
  // also has no parameters, which must not matter.
  ServerState s;
  json early = {
      {"jsonrpc", "2.0"}, {"id", 1}, {"method", "textDocument/hover"}};
  HandleMessage(s, early);
  ASSERT_EQ(s.outbox.size(), 1u);
  EXPECT_EQ(s.outbox[0]["error"]["code"], -32002);
  Session session(kHelp);
  // The name does not begin with textDocument/, so it is looked up among the session's requests
  // alone and comes out as unknown, even with an open document in its parameters.
  EXPECT_EQ(session.Ask("workspace/nothing", json::object())["error"]["code"],
            -32601);
  json unopened =
      session.Send({{"jsonrpc", "2.0"},
                    {"id", 3},
                    {"method", "textDocument/hover"},
                    {"params", {{"textDocument", {{"uri", "x"}}}}}});
  EXPECT_TRUE(unopened["result"].is_null());
  // After a shutdown, exit must still be taken: it is a notification, and those are not held back
  // by the shut_down flag.
  session.Send({{"jsonrpc", "2.0"}, {"id", 4}, {"method", "shutdown"}});
  session.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  EXPECT_TRUE(session.s.shut_down);
  EXPECT_TRUE(session.s.exit_requested);
}

// What a client may send that the server must turn down, answered with the
// protocol's error and nothing of the client's value echoed.
TEST(ServerTest, HostileRequests) {
  struct Case {
    const char* what;
    json message;
    int code;
  };
  // The bad positions reach the check in Request and give kInvalidParams. The bad ids are stopped
  // earlier, in HandleMessage, and give kInvalidRequest whatever the method. 1e308 is a float to
  // the JSON library, so it is refused by type and is not converted to an integer.
  const Case kCases[] = {
      {"a negative line",
       {{"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "textDocument/hover"},
        {"params",
         {{"textDocument", {{"uri", kUri}}},
          {"position", {{"line", -5}, {"character", 0}}}}}},
       -32602},
      {"a line of 1e308",
       {{"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "textDocument/hover"},
        {"params",
         {{"textDocument", {{"uri", kUri}}},
          {"position", {{"line", 1e308}, {"character", 0}}}}}},
       -32602},
      {"a line that is a string",
       {{"jsonrpc", "2.0"},
        {"id", 1},
        {"method", "textDocument/definition"},
        {"params",
         {{"textDocument", {{"uri", kUri}}},
          {"position", {{"line", "0"}, {"character", 0}}}}}},
       -32602},
      {"an id that is an array",
       {{"jsonrpc", "2.0"},
        {"id", json::array({json::array({1})})},
        {"method", "shutdown"}},
       -32600},
      {"an id that is a float",
       {{"jsonrpc", "2.0"}, {"id", 1.5}, {"method", "shutdown"}},
       -32600},
  };
  for (const Case& c : kCases) {
    Session session(kHelp);
    json answer = session.Send(c.message);
    EXPECT_EQ(answer["error"]["code"], c.code) << c.what;
    if (c.code == -32600) {
      // The answer must carry a null id, not the array or float that was sent.
      EXPECT_TRUE(answer["id"].is_null()) << c.what;
    }
  }
  Session session(kHelp);
  // Hover would succeed on this document, so the error can come only from the shutdown before it.
  session.Send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
  EXPECT_EQ(session.At("textDocument/hover", 0, 8)["error"]["code"], -32600);
}

// The reader bounds how deep a message nests, and a client's string that
// looks like a placeholder is its own.
TEST(TransportTest, NestingAndPlaceholders) {
  BigStringMarks marks = MakeBigStringMarks("t0k3n");
  json message;
  // Far past the limit, and well formed, so that depth is the one reason to refuse it. The next
  // text nests exactly kMaxNesting deep and must still be read.
  std::string deep = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(ParseMessage(deep, marks, message), Parsed::kTooDeep);
  std::string shallow =
      std::string(kMaxNesting, '[') + std::string(kMaxNesting, ']');
  EXPECT_EQ(ParseMessage(shallow, marks, message), Parsed::kMessage);
  EXPECT_EQ(ParseMessage("{\"a\":", marks, message), Parsed::kInvalidJson);

  std::string big(kBigString + 10, 'x');
  // A forgery would need the session's token, which the client never sees:
  // the placeholder's words alone leave the client's string its own.
  std::string guess = "\\u0000topicvet-ls big string 0";
  std::string guessed = R"({"a":")" + guess + R"(","b":")" + big + R"("})";
  ASSERT_EQ(ParseMessage(guessed, MakeBigStringMarks(SessionToken()), message),
            Parsed::kMessage);
  // The length is given because the string begins with a NUL, at which a plain literal would end:
  // 1 byte for it and 24 for the words.
  EXPECT_EQ(message["a"], std::string("\0topicvet-ls big string 0", 25));
  EXPECT_EQ(message["b"], big);
  EXPECT_NE(SessionToken(), SessionToken());
}

// Strings written as JSON text by hand read as the JSON library writes
// them, invalid UTF-8 included.
TEST(TransportTest, JsonStringsAsTheLibraryWritesThem) {
  // After the valid texts come the ways a sequence can break: cut short before a letter or at the
  // end, a lead followed by another lead, a second byte out of its lead's range, a lead that is
  // not allowed and continuation bytes with no lead. The literal before "A" is split because A is
  // a hex digit and would be read into the \x82 escape.
  std::vector<std::string> texts = {"",
                                    "plain",
                                    "\"quoted\" \\ \b\f\n\r\t\x01\x1f\x7f",
                                    "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
                                    "\xe2\x82"
                                    "A",
                                    "\xc3\xc3\xa9",
                                    "\xe0\x80",
                                    "\xed\xa0\x80",
                                    "\xf4\x90",
                                    "\xc0\xaf",
                                    "\x80\xbf",
                                    "\xf0\x9f\x98"};
  std::mt19937 random(35);
  for (int i = 0; i < 2000; ++i) {
    // From 0 to 11 bytes of any value, so that broken sequences often meet the end of the string
    // or one another.
    std::string bytes(random() % 12, '\0');
    for (char& c : bytes) c = static_cast<char>(random() % 256);
    texts.push_back(bytes);
  }
  for (const std::string& text : texts) {
    std::string mine;
    AppendJsonString(mine, text);
    // The library is set to compact output, non-ASCII characters written as they are, and U+FFFD
    // for invalid bytes, which AppendJsonString has to match byte for byte.
    EXPECT_EQ(mine,
              json(text).dump(-1, ' ', false, json::error_handler_t::replace))
        << ShowControlBytes(text);
  }
}

// A frame's long string is decoded in the frame's own room: the message is
// what a plain parse makes of it, and the bytes after the frame stay.
TEST(TransportTest, AFrameDecodedInPlace) {
  BigStringMarks marks = MakeBigStringMarks("t0k3n");
  std::string text;
  for (int i = 0; text.size() < kBigString + 100; ++i) {
    // JSON escapes of each kind, as a client writes a text.
    text += R"(line \")" + std::to_string(i) + R"(\" \u00e9\\\r\n\t)";
  }
  struct Case {
    std::string body;
    Parsed want;
  };
  const Case cases[] = {
      {R"({"a":")" + text + R"(","b":[")" + text + R"(",1]})",
       Parsed::kMessage},
      {R"({"name":1,")" + text + R"(":2})", Parsed::kMessage},
      {R"({"a":")" + text + R"(\q"})", Parsed::kInvalidJson},
      {R"({"a":")" + text + "\x01" + R"("})", Parsed::kInvalidJson},
      {R"({"a":"short"})", Parsed::kMessage},
      // The whole body is one value, whatever bytes follow it.
      {std::string(R"({"a":"short"})") + '\0' + "junk", Parsed::kInvalidJson},
      {std::string(1, '\0') + R"({"a":"short"})", Parsed::kInvalidJson},
      {R"({"a":")" + text + R"("})" + '\0', Parsed::kInvalidJson},
      {R"({"a":"sh)" + std::string(1, '\0') + R"(ort"})", Parsed::kInvalidJson},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 40));
    json plain;
    ASSERT_EQ(ParseMessage(c.body, marks, plain), c.want);
    std::string pending = "Content-Length: 1\r\n\r\n" + c.body + "NEXT";
    json framed;
    EXPECT_EQ(ParseFrame(pending, 21, c.body.size(), marks, framed), c.want);
    EXPECT_EQ(pending, "NEXT");
    if (c.want == Parsed::kMessage) {
      EXPECT_EQ(framed, plain);
    }
  }
}

}  // namespace
}  // namespace topicvet
