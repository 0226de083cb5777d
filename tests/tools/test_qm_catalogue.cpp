// The catalogue reader of the command-line tools: the window's own catalogue gives exactly what
// Qt's translator gives for every text of its source, a damaged file never makes it read outside
// the file, and the message forms the catalogue format allows are read as they are meant.
#include "tools/qm_catalogue.h"

#include "tests/support/temp_data_dir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTranslator>
#include <QXmlStreamReader>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarnex {
namespace {

using test::TempDataDir;

// Every (context, source) of the translation source file.
std::vector<std::pair<std::string, std::string>> sourceTexts(const QString& tsFile) {
  QFile f(tsFile);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << tsFile.toStdString();
  QXmlStreamReader xml(&f);
  std::vector<std::pair<std::string, std::string>> out;
  std::string context;
  while (!xml.atEnd()) {
    if (xml.readNext() != QXmlStreamReader::StartElement) continue;
    if (xml.name() == QLatin1String("name")) context = xml.readElementText().toStdString();
    if (xml.name() == QLatin1String("source")) {
      out.emplace_back(context, xml.readElementText().toStdString());
    }
  }
  EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
  return out;
}

std::optional<std::string> byQt(const QTranslator& t, const std::string& context,
                                const std::string& source) {
  const QString s = t.translate(context.c_str(), source.c_str());
  if (s.isEmpty()) return std::nullopt;
  return s.toStdString();
}

TEST(QmCatalogue, TheWindowsCatalogueTranslatesEveryTextAsQtDoes) {
  QmCatalogue ours;
  ASSERT_TRUE(ours.load(TARNEX_CATALOGUE));
  QTranslator qt;
  ASSERT_TRUE(qt.load(QString::fromUtf8(TARNEX_CATALOGUE)));
  auto texts = sourceTexts(QString::fromUtf8(TARNEX_TS_FILE));
  ASSERT_GT(texts.size(), 100u);
  int translated = 0;
  for (const auto& [context, source] : texts) {
    const auto expected = byQt(qt, context, source);
    EXPECT_EQ(ours.translate(context, source), expected) << context << " / " << source;
    translated += expected.has_value();
  }
  EXPECT_GT(translated, 100);
  // Texts that are not in it, and known texts in another context.
  texts = {{"TarnexForm", "err99"}, {"TarnexForm", ""}, {"TarnexForm", "err2 "},
           {"Other", "err2"}, {"", "err2"}, {"TarnexFor", "err2"}};
  for (const auto& [context, source] : texts) {
    EXPECT_EQ(ours.translate(context, source), std::nullopt) << context << " / " << source;
    EXPECT_EQ(byQt(qt, context, source), std::nullopt) << context << " / " << source;
  }
}

// Cut at every length and with bytes overwritten: a lookup gives the right translation or none
// (the sanitizer builds check that nothing outside the file is read).
TEST(QmCatalogue, ADamagedCatalogueNeverReadsOutsideTheFile) {
  TempDataDir dir;
  const std::string whole = TempDataDir::read(TARNEX_CATALOGUE);
  QmCatalogue full;
  ASSERT_TRUE(full.load(TARNEX_CATALOGUE));
  const std::string keys[] = {"err22", "err0", "Preview1 Success!", "Acc:"};
  const std::string path = dir.file("damaged.qm");
  for (std::size_t length = 0; length < whole.size(); length += 13) {
    TempDataDir::write(path, whole.substr(0, length));
    QmCatalogue cut;
    EXPECT_EQ(cut.load(path), length >= 16) << length;
    for (const auto& k : keys) {
      const auto t = cut.translate("TarnexForm", k);
      if (t) {
        EXPECT_EQ(t, full.translate("TarnexForm", k)) << length;
      }
    }
  }
  std::uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    std::string bytes = whole;
    for (int i = 0; i < 8; ++i) {
      seed = seed * 1103515245u + 12345u;
      bytes[(seed >> 8) % bytes.size()] = static_cast<char>(seed >> 24);
    }
    TempDataDir::write(path, bytes);
    QmCatalogue damaged;
    damaged.load(path);
    for (const auto& k : keys) damaged.translate("TarnexForm", k);
  }
}

// A catalogue built by hand: a message that leaves out its context and its source text, an empty
// translation, a message with a comment, a translation outside the 16-bit range, and two
// messages under one hash where the second one matches.
TEST(QmCatalogue, MessageFormsAreReadAsMeant) {
  std::string messages, hashes;
  auto u32 = [](std::uint32_t v) {
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16),
                       static_cast<char>(v >> 8), static_cast<char>(v)};
  };
  auto field = [&](char tag, const std::string& text) {
    return std::string(1, tag) + u32(static_cast<std::uint32_t>(text.size())) + text;
  };
  auto utf16 = [](const std::u16string& s) {
    std::string out;
    for (char16_t c : s) out += {static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
    return out;
  };
  struct Entry {
    std::string hashOf;
    std::string body;
  };
  const Entry entries[] = {
      {"bare", field(3, utf16(u"Bare"))},
      {"empty", std::string(1, 3) + u32(0xFFFFFFFFu) + field(6, "empty") + field(7, "C")},
      {"commented", field(3, utf16(u"No")) + field(8, "note") + field(6, "commented")},
      {"wide", field(3, utf16(u"\U0001F600!")) + field(6, std::string("wide\0", 5)) + field(7, "C")},
      {"twin", field(3, utf16(u"Wrong")) + field(6, "twin") + field(7, "Other")},
      {"twin", field(3, utf16(u"Right")) + field(6, "twin") + field(7, "C")},
  };
  std::vector<std::pair<std::uint32_t, std::uint32_t>> index;
  for (const auto& e : entries) {
    index.emplace_back(QmCatalogue::hashOf(e.hashOf), static_cast<std::uint32_t>(messages.size()));
    messages += e.body + std::string(1, 1);
  }
  std::stable_sort(index.begin(), index.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [h, offset] : index) hashes += u32(h) + u32(offset);
  const std::string signature = "\x3c\xb8\x64\x18\xca\xef\x9c\x95\xcd\x21\x1c\xbf\x60\xa1\xbd\xdd";
  const std::string file = signature + std::string(1, 0x42) + u32(hashes.size()) + hashes +
                           std::string(1, 0x69) + u32(messages.size()) + messages;
  TempDataDir dir;
  TempDataDir::write(dir.file("hand.qm"), file);
  QmCatalogue c;
  ASSERT_TRUE(c.load(dir.file("hand.qm")));
  EXPECT_EQ(c.translate("Any", "bare"), "Bare");
  EXPECT_EQ(c.translate("C", "empty"), std::nullopt);
  EXPECT_EQ(c.translate("C", "commented"), std::nullopt);
  EXPECT_EQ(c.translate("C", "wide"), "\xF0\x9F\x98\x80!");
  EXPECT_EQ(c.translate("C", "twin"), "Right");
  EXPECT_EQ(c.translate("Other", "twin"), "Wrong");
  EXPECT_EQ(c.translate("C", "absent"), std::nullopt);
  // Qt reads it the same way.
  QTranslator qt;
  ASSERT_TRUE(qt.load(QString::fromStdString(dir.file("hand.qm"))));
  for (const char* k : {"bare", "empty", "commented", "wide", "twin", "absent"}) {
    EXPECT_EQ(c.translate("C", k), byQt(qt, "C", k)) << k;
  }
  EXPECT_FALSE(c.load(dir.file("missing.qm")));
  EXPECT_TRUE(c.empty());
}

}  // namespace
}  // namespace tarnex
