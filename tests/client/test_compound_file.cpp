// The OLE2 compound file reader and writer (client/controls/compound_file.h):
// what the writer writes the reader gives back, for streams in the mini
// stream, in regular sectors and past the header's 109 FAT sectors; a file
// another program wrote (libgsf, the fuzz corpus) is read; broken files are
// refused, never read past their end.
#include <cstring>
#include <random>

#include <QFile>
#include <QTest>

#include "client/controls/compound_file.h"

using korvena::CompoundStream;
using korvena::readCompoundStream;
using korvena::writeCompoundFile;
using Bytes = std::vector<std::uint8_t>;

Q_DECLARE_METATYPE(std::vector<std::size_t>)

namespace {

Bytes pattern(std::size_t size, unsigned seed) {
  Bytes b(size);
  std::mt19937 random(seed);
  for (auto& x : b) x = std::uint8_t(random());
  return b;
}

std::uint32_t get32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = std::uint8_t(v >> (8 * i));
}

constexpr std::size_t kMax = 64u << 20;

}  // namespace

class CompoundFileTest : public QObject {
  Q_OBJECT

 private slots:
  void writtenStreamsReadBack_data() {
    QTest::addColumn<std::vector<std::size_t>>("sizes");
    QTest::newRow("empty") << std::vector<std::size_t>{0};
    QTest::newRow("one byte (mini stream)") << std::vector<std::size_t>{1};
    QTest::newRow("one mini sector") << std::vector<std::size_t>{64};
    QTest::newRow("just under the cut-off") << std::vector<std::size_t>{4095};
    QTest::newRow("at the cut-off (regular sectors)") << std::vector<std::size_t>{4096};
    QTest::newRow("regular, part sector") << std::vector<std::size_t>{100001};
    QTest::newRow("small and large together") << std::vector<std::size_t>{70000, 300, 4096, 5};
    // 8 MB need more than the header's 109 FAT sectors: a DIFAT sector.
    QTest::newRow("past 109 FAT sectors") << std::vector<std::size_t>{8u << 20, 10};
  }

  void writtenStreamsReadBack() {
    QFETCH(std::vector<std::size_t>, sizes);
    std::vector<Bytes> data;
    std::vector<CompoundStream> streams;
    for (std::size_t i = 0; i < sizes.size(); ++i) data.push_back(pattern(sizes[i], unsigned(i + 1)));
    const char* names[] = {"Workbook", "Ek", "SummaryInformation", "X"};
    for (std::size_t i = 0; i < sizes.size(); ++i) streams.push_back({names[i], data[i]});
    const Bytes file = writeCompoundFile(streams);
    QCOMPARE(file.size() % 512, std::size_t(0));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      const auto back = readCompoundStream(file, names[i], kMax);
      QVERIFY2(back.has_value(), names[i]);
      QVERIFY2(*back == data[i], names[i]);
    }
    // Names compare without regard to case; a missing name or a stream over
    // the limit is no stream.
    QVERIFY(readCompoundStream(file, "WORKBOOK", kMax).has_value());
    // Only ASCII letters fold: a name differing in a wider character is another name.
    Bytes renamed = file;
    for (std::size_t at = 0; at + 16 <= renamed.size(); at += 2) {
      if (std::memcmp(renamed.data() + at, "W\0o\0r\0k\0b\0o\0o\0k\0", 16) == 0) {
        renamed[at + 1] = 0x01;  // U+0157 in place of the W
        break;
      }
    }
    QVERIFY(!readCompoundStream(renamed, "Workbook", kMax).has_value());
    QVERIFY(!readCompoundStream(file, "Book", kMax).has_value());
    if (sizes[0] > 0) QVERIFY(!readCompoundStream(file, "Workbook", sizes[0] - 1).has_value());
  }

  // Written by libgsf (the corpus of the quick order's fuzz target).
  void fileOfAnotherWriterIsRead() {
    QFile f(qEnvironmentVariable("KORVENA_SOURCE_DIR") + QStringLiteral("/fuzz/corpus/quick_order_file/liste.xls"));
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    const QByteArray content = f.readAll();
    const auto workbook =
        readCompoundStream(std::span(reinterpret_cast<const std::uint8_t*>(content.constData()), std::size_t(content.size())),
                           "Workbook", kMax);
    QVERIFY(workbook.has_value());
    QVERIFY(workbook->size() > 8);
    // A BIFF8 workbook starts with its BOF record.
    QCOMPARE(int((*workbook)[0] | (*workbook)[1] << 8), 0x0809);
    QCOMPARE(int((*workbook)[4] | (*workbook)[5] << 8), 0x0600);
  }

  void brokenFilesAreRefused_data() {
    QTest::addColumn<QString>("damage");
    for (const char* d : {"signature", "sector size", "cut in half", "cut before the directory", "FAT loop",
                          "FAT points outside", "directory outside", "root not a root", "sibling loop",
                          "child outside", "size past the chain", "mini FAT outside", "mini stream short",
                          "too many FAT sectors", "name length odd"})
      QTest::newRow(d) << QString::fromLatin1(d);
  }

  void brokenFilesAreRefused() {
    QFETCH(QString, damage);
    // A large stream and a small one: a FAT chain, the directory and the mini stream to break.
    const Bytes big = pattern(20000, 7), small = pattern(1000, 8);
    Bytes file = writeCompoundFile({{"Workbook", big}, {"Ek", small}});
    QVERIFY(readCompoundStream(file, "Workbook", kMax).has_value());
    QVERIFY(readCompoundStream(file, "Ek", kMax).has_value());

    const std::uint32_t firstFat = get32(file, 76);
    const std::size_t fatAt = (firstFat + 1) * 512;
    const std::uint32_t directory = get32(file, 48);
    const std::size_t directoryAt = (directory + 1) * 512;
    // The writer's order: Workbook's sectors from 0, then the mini stream.
    const std::string which = damage.toStdString();
    const char* name = "Workbook";
    if (which == "signature") file[0] = 0;
    else if (which == "sector size") file[30] = 10;
    else if (which == "cut in half") file.resize(file.size() / 2);
    else if (which == "cut before the directory") file.resize(directoryAt);
    else if (which == "FAT loop") put32(file, fatAt + 4 * 5, 2);
    else if (which == "FAT points outside") put32(file, fatAt + 4 * 5, 100000);
    else if (which == "directory outside") put32(file, 48, 5000);
    else if (which == "root not a root") file[directoryAt + 66] = 1;
    else if (which == "sibling loop") {
      // The root's child points to itself through its left sibling.
      const std::uint32_t child = get32(file, directoryAt + 76);
      put32(file, directoryAt + child * 128 + 68, child);
      put32(file, directoryAt + child * 128 + 72, child);
      name = "Yok";
    } else if (which == "child outside") put32(file, directoryAt + 76, 900);
    else if (which == "size past the chain") {
      for (std::size_t e = 1; e < 4; ++e)
        if (file[directoryAt + e * 128] == 'W') put32(file, directoryAt + e * 128 + 120, 40000);
    } else if (which == "mini FAT outside") {
      put32(file, 60, 7000);
      name = "Ek";
    } else if (which == "mini stream short") {
      put32(file, directoryAt + 120, 100);  // the root's mini stream holds less than Ek needs
      name = "Ek";
    } else if (which == "too many FAT sectors") put32(file, 44, 0x7FFFFFFF);
    else if (which == "name length odd") {
      for (std::size_t e = 1; e < 4; ++e) file[directoryAt + e * 128 + 64] = 5;
    }
    QVERIFY(!readCompoundStream(file, name, kMax).has_value());
  }

  void shortOrEmptyInputIsNoFile() {
    QVERIFY(!readCompoundStream({}, "Workbook", kMax).has_value());
    const Bytes header(511, 0);
    QVERIFY(!readCompoundStream(header, "Workbook", kMax).has_value());
  }
};

QTEST_GUILESS_MAIN(CompoundFileTest)
#include "test_compound_file.moc"
