#include "html/site.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "front/page_names.h"
#include "html/html_text.h"
#include "run/memory_run.h"
#include "state/report.h"
#include "support/html_check.h"

namespace topicvet {
namespace {

using namespace std::string_literals;

// Puts a CR before each LF, so that the sources below can be written with plain line ends. Text
// that already holds CR LF would get a second CR.
std::string Dos(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

const std::string kFixture =
    Dos(".ENTRY Intro\n"
        "Welcome. See ~the index~Index~ and ~nowhere~Missing~.\n"
        "A \\~tilde and <b>&amp;</b>.\n"
        ".END\n"
        ".ENTRY Index\n"
        "Back to ~intro~Intro~, or ~the device~CON~.\n"
        ".END\n"
        ".ENTRY CON\n"
        "A name that Windows keeps for itself.\n"
        ".END\n"
        "Text outside.\n"
        ".ENTRY Lonely\n"
        "Nobody links here.\n"
        ".END\n");

MemorySite Export(const std::string& bytes, SiteOptions options = {},
                  SiteSummary* summary_out = nullptr) {
  // Set after the caller's options are taken over, so no test here gets a graph.
  options.graph = false;
  MemorySite site;
  SiteSource source;
  source.memory = bytes;
  source.name = "T.HLP";
  SiteSummary summary;
  std::string error;
  // A failure is recorded but does not stop the test, so the site returned may then be incomplete.
  EXPECT_TRUE(ExportSite(source, options, site, summary, error)) << error;
  if (summary_out != nullptr) *summary_out = summary;
  return site;
}

/// Every page is well-formed, and every link lands on a file of the site
/// or an anchor of its page.
void ExpectSound(const MemorySite& site) {
  for (const auto& [name, html] : site.files) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(IsSiteFileName(name));
    if (name == kStyleSheet || name.ends_with(".js")) continue;
    EXPECT_EQ(HtmlProblem(html), "");
    std::vector<std::string> ids = IdsOf(html);
    for (const std::string& href : HrefsOf(html)) {
      if (href.starts_with("#")) {
        EXPECT_NE(std::find(ids.begin(), ids.end(), href.substr(1)), ids.end())
            << href;
      } else {
        EXPECT_TRUE(site.files.contains(href)) << href;
      }
    }
  }
}

TEST(Site, APagePerEntryWithLiveAndDeadLinksMessagesAndLinksHere) {
  SiteSummary summary;
  MemorySite site = Export(kFixture, {}, &summary);
  ExpectSound(site);
  // A name with capitals gives a file name of its lower-case form, a dot and its own bytes in hex:
  // Intro is 49 6e 74 72 6f. Index and CON get an underscore besides.
  const std::string intro = site.files["intro.496e74726f.html"];
  const std::string index = site.files["index_.496e646578.html"];
  const std::string device = site.files["con_.434f4e.html"];
  // Looking up an absent page gives empty text, so these checks come before the searches in it.
  ASSERT_FALSE(intro.empty());
  ASSERT_FALSE(index.empty());
  ASSERT_FALSE(device.empty());
  // One for each entry; the start page and the style sheet are not counted.
  EXPECT_EQ(summary.pages, 4u);
  EXPECT_NE(intro.find("<title>Intro</title>"), std::string::npos);
  EXPECT_NE(intro.find("<a href=\"index_.496e646578.html\">the index</a>"),
            std::string::npos);
  // A dead link becomes a span without an href, with the message as its title.
  EXPECT_NE(intro.find("<span class=\"dead\" title=\"ERROR: Undefined entry "
                       "&quot;Missing&quot;\">nowhere</span>"),
            std::string::npos);
  // The escaped tilde loses its backslash and starts no link. The source's own &amp; is shown as
  // typed, so its ampersand is escaped once more.
  EXPECT_NE(intro.find("A ~tilde and &lt;b&gt;&amp;amp;&lt;/b&gt;."),
            std::string::npos);
  // The message on the line of its first link, and the entries that link
  // here.
  EXPECT_NE(intro.find("T.HLP(2): ERROR: Undefined entry &quot;Missing&quot;"),
            std::string::npos);
  // Index writes the target as intro in small letters, and it still counts as a link to Intro.
  EXPECT_NE(intro.find("<ul class=\"links-here\">\n<li><a "
                       "href=\"index_.496e646578.html\">Index</a></li>"),
            std::string::npos);
  // The message belongs to the page whose entry holds the dead link, not to its neighbours.
  EXPECT_EQ(index.find("Undefined entry"), std::string::npos);
  EXPECT_NE(device.find("<a href=\"index_.496e646578.html\">Index</a>"),
            std::string::npos);
  // Text outside every entry belongs to no page.
  for (const auto& [name, html] : site.files) {
    EXPECT_EQ(html.find("Text outside."), std::string::npos) << name;
  }

  const std::string start = site.files["index.html"];
  // The list keeps the order of the source: by the alphabet, Index would come before Intro.
  std::size_t first = start.find("<li><a href=\"intro.496e74726f.html\">");
  ASSERT_NE(first, std::string::npos);
  EXPECT_LT(first, start.find("<li><a href=\"index_.496e646578.html\">"));
  EXPECT_NE(start.find("Lonely</a><span class=\"mark never-used\">"),
            std::string::npos);
  // Every message, with its place.
  EXPECT_NE(start.find("T.HLP(2): ERROR: Undefined entry"), std::string::npos);
  EXPECT_NE(start.find("T.HLP(11): text out side an ENTRY"), std::string::npos);
  EXPECT_NE(start.find("T.HLP(12): WARNING: entry &quot;Lonely&quot; defined, "
                       "but never used"),
            std::string::npos);
}

TEST(Site, RootsAndReachability) {
  const std::string source =
      Dos(".ENTRY A\n~b~B~\n.END\n.ENTRY B\ntext\n.END\n"
          ".ENTRY C\n~d~D~\n.END\n.ENTRY D\n~c~C~\n.END\n");
  SiteOptions options;
  // Starting from B reaches B alone, as B links nowhere. C and D link to each other, so both are
  // used, yet no root leads to them; A has no link to it at all and is marked never-used instead.
  options.roots = {"B", "Nowhere"};
  MemorySite site = Export(source, options);
  ExpectSound(site);
  const std::string& start = site.files["index.html"];
  EXPECT_NE(start.find("<h2>Start</h2>\n<ul class=\"start\">\n<li><a "
                       "href=\"b.42.html\">B</a></li>\n</ul>"),
            std::string::npos);
  // The name comes from the options and not from a line of the source, so the message gives the
  // file without a line number.
  EXPECT_NE(start.find("T.HLP: ERROR: no entry &quot;Nowhere&quot; to start "
                       "from, as --root names it"),
            std::string::npos);
  EXPECT_NE(start.find("C</a><span class=\"mark unreachable\">"),
            std::string::npos);
  EXPECT_NE(start.find("A</a><span class=\"mark never-used\">"),
            std::string::npos);
}

TEST(Site, PagesAreUtf8WhateverTheSourcesEncoding) {
  SiteOptions options;
  options.encoding = "cp437";
  // An entry named Caf\x82 (Café in CP437) with a link to itself.
  MemorySite site =
      Export(Dos(".ENTRY Caf\x82\n~the caf\x82~Caf\x82~\n.END\n"), options);
  ExpectSound(site);
  // The hex part keeps the source's bytes, 43 61 66 82, and not the UTF-8 form of the name; the
  // readable part has an underscore for the byte 82. Only the text of the page is converted.
  const std::string& page = site.files
                                ["caf_.436166"
                                 "82.html"];
  ASSERT_FALSE(page.empty());
  EXPECT_NE(page.find("<title>Caf\u00e9</title>"), std::string::npos);
  EXPECT_NE(page.find(">the caf\u00e9</a>"), std::string::npos);
}

// A blank that ends a topic's name is shown wherever the name is, in any
// encoding: "Reminders " and "Reminders" are two topics, and look so.
TEST(Site, ABlankThatEndsANameIsShown) {
  SiteOptions options;
  options.encoding = "cp437";
  MemorySite site = Export(Dos(".ENTRY Caf\x82 \n~x~Caf\x82 ~\n.END\n"
                               ".ENTRY Caf\x82\nx\n.END\n"),
                           options);
  ExpectSound(site);
  const std::string& index = site.files["index.html"];
  EXPECT_NE(index.find(">Caf\u00e9\u2420</a>"), std::string::npos) << index;
  EXPECT_NE(index.find(">Caf\u00e9</a>"), std::string::npos) << index;
  bool titled = false;
  for (const auto& [name, page] : site.files) {
    titled =
        titled ||
        (page.find("<title>Caf\u00e9\u2420</title>") != std::string::npos &&
         page.find("<h1>Caf\u00e9\u2420</h1>") != std::string::npos);
  }
  EXPECT_TRUE(titled);
}

// Each entry's page links to the entries before and after it in file
// order, at its top and its foot: a second entry of a topic keeps its
// place, the first has no "before" and the last no "after".
TEST(Site, EachPageStepsToTheEntriesBeforeAndAfter) {
  MemorySite site = Export(kFixture + Dos(".ENTRY Intro\nagain\n.END\n"));
  ExpectSound(site);
  struct Case {
    const char* page;
    const char* prev;
    const char* next;
  };
  const Case kCases[] = {
      {"intro.496e74726f.html", nullptr, "index_.496e646578.html"},
      {"index_.496e646578.html", "intro.496e74726f.html", "con_.434f4e.html"},
      {"lonely.4c6f6e656c79.html", "con_.434f4e.html",
       "intro.496e74726f-2.html"},
      {"intro.496e74726f-2.html", "lonely.4c6f6e656c79.html", nullptr},
  };
  auto count = [](const std::string& page, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = page.find(piece); at != std::string::npos;
         at = page.find(piece, at + 1)) {
      ++n;
    }
    return n;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.page);
    ASSERT_TRUE(site.files.contains(c.page));
    const std::string& page = site.files[c.page];
    EXPECT_EQ(count(page, "<nav class=\"steps\""), 2u);
    for (auto [rel, href] : {std::pair{"prev", c.prev}, {"next", c.next}}) {
      std::string link = "rel=\""s + rel + "\" href=\"";
      EXPECT_EQ(count(page, link), href == nullptr ? 0u : 2u);
      if (href != nullptr) {
        EXPECT_EQ(count(page, link + href + "\""), 2u);
      }
    }
  }
  // The index and one page of them all step nowhere.
  EXPECT_EQ(site.files["index.html"].find("class=\"steps\""),
            std::string::npos);
  SiteOptions single;
  single.single = true;
  MemorySite one = Export(kFixture, single);
  EXPECT_EQ(one.files["index.html"].find("class=\"steps\""), std::string::npos);
  EXPECT_EQ(one.files["index.html"].find("<script"), std::string::npos);
}

// The contents list names every entry's page in file order, and the
// search's index holds the words a reader sees (a link's visible text,
// not its target); one page of them all has neither.
TEST(Site, TheListAndTheIndexHoldWhatTheReaderSees) {
  MemorySite site = Export(kFixture + Dos(".ENTRY <script>\nx\n.END\n"));
  const std::string& contents = site.files["contents.js"];
  std::size_t at = 0;
  for (const char* page : {"intro.496e74726f.html", "index_.496e646578.html",
                           "con_.434f4e.html", "lonely.4c6f6e656c79.html"}) {
    std::size_t next = contents.find("\""s + page + "\"", at);
    EXPECT_NE(next, std::string::npos) << page << " in order";
    at = next;
    EXPECT_TRUE(site.files.contains(page));
  }
  EXPECT_NE(contents.find("\"\\u003cscript\\u003e\"]"), std::string::npos)
      << contents;
  const std::string& search = site.files["search.js"];
  for (const char* word : {"\"welcome\"", "\"nowhere\"", "\"nobody\""}) {
    EXPECT_NE(search.find(word), std::string::npos) << word;
  }
  EXPECT_EQ(search.find("\"missing\""), std::string::npos);
  SiteOptions single;
  single.single = true;
  MemorySite one = Export(kFixture, single);
  for (const auto& [name, bytes] : one.files) {
    EXPECT_FALSE(name.ends_with(".js")) << name;
  }
}

TEST(Site, OnePageWithAnAnchorPerEntry) {
  SiteOptions options;
  options.single = true;
  MemorySite site =
      Export(kFixture + Dos(".ENTRY Intro\nagain\n.END\n"), options);
  ExpectSound(site);
  EXPECT_EQ(site.files.size(), 2u);  // index.html and style.css
  const std::string& page = site.files["index.html"];
  EXPECT_NE(page.find("<section id=\"intro.496e74726f\">"), std::string::npos);
  // The second Intro needs an id of its own, so it gets the suffix -2.
  EXPECT_NE(page.find("<section id=\"intro.496e74726f-2\">"),
            std::string::npos);
  EXPECT_NE(page.find("<a href=\"#index_.496e646578\">the index</a>"),
            std::string::npos);
  // Four entries of the fixture and the added one.
  EXPECT_EQ(PreTexts(page).size(), 5u);
}

/// A help source of entries with text only inside them, from pieces that
/// exercise the link grammar and the bytes HTML cannot hold.
std::string RandomSource(std::mt19937& random) {
  // Some pieces are whole links, others only parts that may join with their neighbours into one.
  // The NUL piece needs the s suffix: as a plain literal it would end at once and give an empty
  // string.
  static const std::string kPieces[] = {"plain ",
                                        "~see~T1~",
                                        "~~T2~",
                                        "~x~t3~",
                                        "~dead~Nowhere~",
                                        "\\~",
                                        "\\",
                                        "~bad",
                                        "~a~b",
                                        "\t",
                                        "\0"s,
                                        "\xff",
                                        "\n",
                                        "<&>\"'",
                                        "caf\xc3\xa9",
                                        "~long~ABCDEFGHIJKLMNOPQ~",
                                        "~",
                                        "  "};
  // T1 stands here twice to make repeated entries likely. The long name has 19 characters while
  // the long link above asks for its first 17, and the empty string gives an entry without a name.
  static const std::string kNames[] = {
      "T1", "T2", "t3", "T1", "ABCDEFGHIJKLMNOPQRS", ""};
  // The empty string leaves the end line out, so the next entry starts while this one is still
  // open.
  static const std::string kEnds[] = {".END", ".END", ".end", "", ".END  "};
  std::string source;
  // Plain remainders of the generator give the same sources with every standard library, which the
  // library's distributions do not promise. This makes 1 to 5 entries, each with 0 to 4 lines of 0
  // to 5 pieces.
  int entries = 1 + static_cast<int>(random() % 5);
  for (int e = 0; e < entries; ++e) {
    source += ".ENTRY " + kNames[random() % std::size(kNames)] + "\r\n";
    int lines = static_cast<int>(random() % 5);
    for (int l = 0; l < lines; ++l) {
      int pieces = static_cast<int>(random() % 6);
      for (int p = 0; p < pieces; ++p) {
        source += kPieces[random() % std::size(kPieces)];
      }
      source += "\r\n";
    }
    const std::string& end = kEnds[random() % std::size(kEnds)];
    if (!end.empty()) source += end + "\r\n";
  }
  return source;
}

/// The listing's text lines of each entry, as HTML text.
std::vector<std::string> ListingTexts(const std::string& source) {
  MemoryRun run = CheckInMemory(source, "T.HLP");
  std::vector<std::string> texts;
  Decoder d;
  // The view points into run, which therefore has to live until the loop ends.
  std::string_view listing = run.listing;
  while (!listing.empty()) {
    std::size_t end = listing.find("\r\n");
    std::string_view line = listing.substr(0, end);
    // Steps over the line and its CR LF; each line of the listing has to end with that pair.
    listing.remove_prefix(end + 2);
    // A rule of dashes with the source's name in it starts an entry. The name must be the one
    // given to CheckInMemory above.
    if (line.starts_with("---------------------") &&
        line.find("-------------T.HLP(") != std::string_view::npos) {
      texts.emplace_back();
      continue;
    }
    // Needs a heading before the first text line, which holds because RandomSource puts no text
    // ahead of its first entry.
    texts.back() += SourceHtml(d, line) + "\n";
  }
  return texts;
}

TEST(Site, EachPageShowsItsEntryAsTheListingRendersIt) {
  std::mt19937 random(20261222);
  for (int round = 0; round < 300; ++round) {
    std::string source = RandomSource(random);
    SCOPED_TRACE("source: " + ShowControlBytes(source));
    std::vector<std::string> expected = ListingTexts(source);
    for (bool single : {false, true}) {
      SiteOptions options;
      options.single = single;
      MemorySite site = Export(source, options);
      ExpectSound(site);
      std::vector<std::string> shown;
      if (single) {
        shown = PreTexts(site.files["index.html"]);
      } else {
        for (const std::string& name : site.begun) {
          if (name == kIndexPage || name == kStyleSheet ||
              name.ends_with(".js")) {
            continue;
          }
          std::vector<std::string> texts = PreTexts(site.files[name]);
          ASSERT_EQ(texts.size(), 1u) << name;
          shown.push_back(texts[0]);
        }
      }
      ASSERT_EQ(shown.size(), expected.size());
      for (std::size_t k = 0; k < shown.size(); ++k) {
        EXPECT_EQ(shown[k], expected[k]) << "entry " << k;
      }
    }
  }
}

TEST(Site, AFailingSinkEndsTheExportWithItsReason) {
  // The failure strikes at the very start or further on. The fixture must give the sink enough
  // work to get past the largest number, or the export would succeed.
  for (int fail_after : {0, 1, 2, 5, 9}) {
    MemorySite site;
    site.fail_after = fail_after;
    SiteSource source;
    source.memory = kFixture;
    source.name = "T.HLP";
    SiteOptions options;
    options.graph = false;
    SiteSummary summary;
    std::string error;
    EXPECT_FALSE(ExportSite(source, options, site, summary, error));
    // The sink's own words have to come through unchanged.
    EXPECT_EQ(error, "a planned failure");
  }
}

}  // namespace
}  // namespace topicvet
