/*
 * Checks the XML helpers against real files and small in-memory documents, down to the exact error
 * texts. The file tests share a fixture that owns a fresh temp folder, a document and the text
 * buffer behind it. They write their input through the folder object and hand the resulting path
 * to the helper. Tables of cases drive the parse error and boolean tests. Expected exceptions are
 * caught by hand rather than with a throw macro, so that the message can be compared once its
 * source location is cut off.
 */
#include "basictools/xml_tools.h"

#include "basictools/Exception.h"
#include "basictools/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace
{

// A fresh folder below the system's temp folder, removed with its contents.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "veltrix_text_XXXXXX").string();
        // mkdtemp creates the folder and replaces the six X characters inside pattern itself, so
        // pattern holds the real path afterwards. On failure m_path stays empty, which is what
        // IsValid tests.
        if (mkdtemp(pattern.data()) != nullptr)
            m_path = pattern;
    }
    ~ScratchFolder()
    {
        // The error_code overload reports a failed removal here instead of throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // A copy would own the same folder, and the first of the two to be destroyed would delete it
    // under the other.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool IsValid() const { return !m_path.empty(); }
    std::string operator/(const std::string& name) const { return (m_path / name).string(); }

    // Returns the full path so that the call can stand as an argument of the helper under test.
    // The stream is local and closes on return, so the bytes are in the file before the caller
    // opens it. Binary mode and the string's own length keep zero bytes and line ends unchanged.
    std::string Write(const std::string& name, const std::string& bytes) const
    {
        const std::string path = *this / name;
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        return path;
    }

private:
    std::filesystem::path m_path;
};

// Reads until the stream ends instead of asking for the size first, so it also gets the content of
// files whose reported size is wrong. A file that cannot be opened gives an empty string.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The message without the "(file:line)" location that CException appends.
std::string WithoutLocation(const std::string& what)
{
    // Searches from the back, so a bracket earlier in the message, for instance in a path, does
    // not cut it short.
    const std::size_t open = what.rfind('(');
    return open == std::string::npos ? what : what.substr(0, open);
}

class XmlFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test works with an empty
    // folder path.
    void SetUp() override { ASSERT_TRUE(m_folder.IsValid()); }

    ScratchFolder m_folder;
    rapidxml::xml_document<> m_document;
    // Parsing happens in place and the nodes of m_document point into this text, so it must not
    // change while a test still reads them.
    std::string m_buffer;
};

// ---------------------------------------------------------------------------------------------
// ReadWholeFile

TEST_F(XmlFileTest, ReadWholeFileGivesEveryByte)
{
    // The explicit length is needed because of the zero byte: converted as a plain C string, the
    // literal would end after "a".
    const std::string bytes("a\0b\r\n\xff<x/>", 9);
    EXPECT_EQ(ReadWholeFile(m_folder.Write("bytes.bin", bytes)), bytes);
}

TEST_F(XmlFileTest, ReadWholeFileGivesEmptyTextForWhatIsNoReadableRegularFile)
{
    EXPECT_EQ(ReadWholeFile(m_folder / "missing.xml"), "");
    EXPECT_EQ(ReadWholeFile(m_folder.Write("empty.xml", "")), "");
    // A directory opens as a stream on Linux and reports a length near 2^63.
    std::filesystem::create_directory(m_folder / "folder.xml");
    EXPECT_EQ(ReadWholeFile(m_folder / "folder.xml"), "");
    // A FIFO would block the reader for ever.
    ASSERT_EQ(mkfifo((m_folder / "fifo.xml").c_str(), 0600), 0);
    // ReadWholeFile asks for the file type before it opens anything, and that order is what lets
    // this call return.
    EXPECT_EQ(ReadWholeFile(m_folder / "fifo.xml"), "");
    // Files that cannot be opened, for root as much as for anyone: a path through a regular
    // file (ENOTDIR) and a name longer than any file system allows (ENAMETOOLONG).
    const std::string plain = m_folder.Write("plain.xml", "<a/>");
    // The type query fails with an error for both paths. ReadWholeFile passes an error_code, so
    // the failure reads as "not a regular file" and no exception leaves it.
    EXPECT_EQ(ReadWholeFile(plain + "/inner.xml"), "");
    EXPECT_EQ(ReadWholeFile(m_folder / (std::string(300, 'x') + ".xml")), "");
    EXPECT_EQ(ReadWholeFile(plain), "<a/>"); // the same file is readable by its own path
}

TEST_F(XmlFileTest, ReadWholeFileFollowsSymlinksToRegularFiles)
{
    const std::string target = m_folder.Write("target.xml", "<root/>");
    std::filesystem::create_symlink(target, m_folder / "link.xml");
    // The type query follows the link and sees the target's type, so a link passes the regular
    // file check.
    EXPECT_EQ(ReadWholeFile(m_folder / "link.xml"), "<root/>");
}

// A sysfs attribute is a regular file whose reported size (a page) is larger than what a read
// gives: a real short read.
TEST_F(XmlFileTest, ShortReadIsLoggedAndGivesEmptyText)
{
    const std::string shortFile = "/sys/devices/system/cpu/online";
    struct stat info{};
    if (stat(shortFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        GTEST_SKIP() << shortFile << " is not available";
    const std::string content = ReadText(shortFile);
    // The test needs a non-empty read that is shorter than the reported size. With 4096 reported
    // and "0-7\n" read, gcount is 4, below 4096, and the stream is at its end, which selects the
    // "Unexpected end" message.
    if (content.empty() || static_cast<off_t>(content.size()) >= info.st_size)
        GTEST_SKIP() << shortFile << " reads as much as it reports";

    const std::string logFile = m_folder / "xml.log";
    const std::string conf = m_folder.Write("log.conf", "OutputFile " + logFile + "\nExtendedFilename 0\ndescription debug\n");
    CLog::ReleaseInstance();
    CLog::GetInstance()->Init(conf);
    const std::string text = ReadWholeFile(shortFile);
    const bool parsed = ParseXmlFile(shortFile, m_document, m_buffer);
    CLog::ReleaseInstance();

    EXPECT_EQ(text, "");
    EXPECT_FALSE(parsed);
    const std::string log = ReadText(logFile);
    // Starts at the first separator, so whatever the log writes before it on the line is not
    // compared.
    const std::string expected = " | description | error   | Unexpected end of file while reading: " + shortFile + "\n";
    std::size_t count = 0;
    for (std::size_t at = log.find(expected); at != std::string::npos; at = log.find(expected, at + 1))
        ++count;
    // One entry comes from the direct ReadWholeFile call and one from the call inside
    // ParseXmlFile.
    EXPECT_EQ(count, 2u) << log;
}

// ---------------------------------------------------------------------------------------------
// ParseXmlFile

TEST_F(XmlFileTest, ParsesWithDefaultFlags)
{
    const std::string path = m_folder.Write("gui.xml",
        "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!DOCTYPE rootnode>\n<!-- comment -->\n"
        "<rootnode a=\"1\"><lookandfeel>text<![CDATA[<raw>]]></lookandfeel></rootnode>\n");
    ASSERT_TRUE(ParseXmlFile(path, m_document, m_buffer));
    // With rapidxml's default flags the declaration, the DOCTYPE and the comment produce no nodes,
    // so the first node is already the root element.
    const rapidxml::xml_node<>* root = m_document.first_node();
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->name(), "rootnode");
    ASSERT_NE(root->first_attribute("a"), nullptr);
    EXPECT_STREQ(root->first_attribute("a")->value(), "1");
    const rapidxml::xml_node<>* laf = root->first_node("lookandfeel");
    ASSERT_NE(laf, nullptr);
    // An element's value is that of its first text node. The CDATA section is a separate child and
    // is not appended to it.
    EXPECT_STREQ(laf->value(), "text");
    ASSERT_NE(laf->last_node(), nullptr);
    EXPECT_EQ(laf->last_node()->type(), rapidxml::node_cdata);
    EXPECT_STREQ(laf->last_node()->value(), "<raw>");
}

TEST_F(XmlFileTest, ByteOrderMarkAndRootElementAloneParse)
{
    ASSERT_TRUE(ParseXmlFile(m_folder.Write("bom.xml", "\xEF\xBB\xBF<root/>"), m_document, m_buffer));
    ASSERT_NE(m_document.first_node("root"), nullptr);
}

TEST_F(XmlFileTest, MissingEmptyOrDirectoryGivesFalseWithoutException)
{
    EXPECT_FALSE(ParseXmlFile(m_folder / "missing.xml", m_document, m_buffer));
    EXPECT_FALSE(ParseXmlFile(m_folder.Write("empty.xml", ""), m_document, m_buffer));
    std::filesystem::create_directory(m_folder / "dir.xml");
    EXPECT_FALSE(ParseXmlFile(m_folder / "dir.xml", m_document, m_buffer));
    // ParseXmlFile assigns the read result to the buffer before it tests for emptiness, so a
    // failed read also clears older text.
    EXPECT_TRUE(m_buffer.empty());
}

struct ParseErrorCase
{
    // Serves as the file name and as the suffix of the test name, so it must be unique and made of
    // letters, digits or underscores.
    std::string name;
    std::string content;
    std::string rapidxmlMessage;
    std::string excerpt;
};

class ParseErrorTest : public XmlFileTest, public ::testing::WithParamInterface<ParseErrorCase>
{
};

TEST_P(ParseErrorTest, NamesFileMessageAndLocation)
{
    const ParseErrorCase& c = GetParam();
    const std::string path = m_folder.Write(c.name + ".xml", c.content);
    try
    {
        ParseXmlFile(path, m_document, m_buffer);
        FAIL() << "no exception";
    }
    catch (const Veltrix::CException& e)
    {
        EXPECT_EQ(WithoutLocation(e.what()), "Failed to parse file: " + path + "\nwith message: \"" + c.rapidxmlMessage
                                                 + "\"\nat location: " + c.excerpt);
        // The location must be that of the throw in ThrowParseError, not of the caller.
        EXPECT_NE(std::string(e.what()).find("xml_tools.cpp:"), std::string::npos);
    }
}

// Each excerpt starts where rapidxml stopped. In "angle" a quote is missing at offset 11, the "1",
// and the excerpt takes the ">" before it ends, giving "1>". In "end" the error lies at the
// terminator, offset 13 of 13, so nothing is left to quote.
INSTANTIATE_TEST_SUITE_P(ExcerptEnds, ParseErrorTest,
    ::testing::Values(
        // Stops at the line end.
        ParseErrorCase{"lineend", "<root>\n<a b=\"1\" =\nrest>", "expected >", "="},
        // Stops after the first ">".
        ParseErrorCase{"angle", "<root><a b=1>tail</a>", "expected ' or \"", "1>"},
        // Stops after 100 characters.
        ParseErrorCase{"long", "<root><a b=" + std::string(150, 'x') + ">", "expected ' or \"", std::string(100, 'x')},
        // Stops before a zero byte.
        ParseErrorCase{"zero", std::string("<root><a b=12\0x>", 17), "expected ' or \"", "12"},
        // Stops at the end of the buffer.
        ParseErrorCase{"end", "<root><child>", "unexpected end of data", ""}),
    [](const ::testing::TestParamInfo<ParseErrorCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------
// ParseBool and GetBoolAttribute

struct BoolCase
{
    std::string value;
    bool valid;
    // Compared only when valid is true; the throwing cases carry false as a filler.
    bool expected;
    std::string namedValue; // the value the error message names
};

class GetBoolAttributeTest : public ::testing::TestWithParam<BoolCase>
{
protected:
    static const ArithmeticExpression::ConstantTable& Constants()
    {
        static const ArithmeticExpression::ConstantTable constants{
            {"c0", 0.0},       {"c04", 0.4},     {"c05", 0.5},    {"c12", 1.2},      {"c2", 2.0},
            {"cm1", -1.0},     {"cm05", -0.5},   {"cm04", -0.4},  {"c15", 1.5},      {"huge", 1e12},
            {"nan", std::nan("")}};
        return constants;
    }
};

TEST_P(GetBoolAttributeTest, ReadsWordsNumbersAndConstants)
{
    const BoolCase& c = GetParam();
    std::string xml = "<node flag=\"" + c.value + "\"/>";
    rapidxml::xml_document<> document;
    // The parser writes terminators into xml, so xml is a mutable local declared before the
    // document and outlives it. Default flags keep blanks in attribute values, so " 1" arrives
    // with its space.
    document.parse<0>(xml.data());
    const rapidxml::xml_attribute<>* attribute = document.first_node()->first_attribute();
    if (c.valid)
    {
        EXPECT_EQ(GetBoolAttribute(attribute, "node", Constants()), c.expected);
        return;
    }
    try
    {
        GetBoolAttribute(attribute, "node", Constants());
        FAIL() << "no exception for " << c.value;
    }
    catch (const Veltrix::CException& e)
    {
        EXPECT_EQ(WithoutLocation(e.what()), "Invalid argument for attribute flag in node node: required one of 0, false, 1, "
                                             "true instead of : " + c.namedValue);
    }
}

// "cm04" rounds to minus zero, and the cast to a 32-bit integer turns it into plain "0", which is
// accepted. "huge" is outside the 32-bit range and NaN fails both range comparisons, so both are
// printed unconverted and rejected.
INSTANTIATE_TEST_SUITE_P(Values, GetBoolAttributeTest,
    ::testing::Values(
        BoolCase{"0", true, false, ""}, BoolCase{"1", true, true, ""}, BoolCase{"true", true, true, ""},
        BoolCase{"false", true, false, ""}, BoolCase{"TRUE", false, false, "TRUE"}, BoolCase{" 1", false, false, " 1"},
        BoolCase{"1 ", false, false, "1 "}, BoolCase{"", false, false, ""}, BoolCase{"2", false, false, "2"},
        BoolCase{"yes", false, false, "yes"},
        // Constants round half away from zero to an integer first.
        BoolCase{"c0", true, false, ""}, BoolCase{"c04", true, false, ""}, BoolCase{"c05", true, true, ""},
        BoolCase{"c12", true, true, ""}, BoolCase{"cm04", true, false, ""}, BoolCase{"c2", false, false, "2"},
        BoolCase{"cm1", false, false, "-1"}, BoolCase{"cm05", false, false, "-1"}, BoolCase{"c15", false, false, "2"},
        BoolCase{"huge", false, false, "1000000000000"}, BoolCase{"nan", false, false, "nan"}));

TEST(GetBoolAttribute, ConstantNamedLikeAWordWins)
{
    std::string xml = "<node flag=\"true\"/>";
    rapidxml::xml_document<> document;
    document.parse<0>(xml.data());
    // The constant table is searched before the words are compared: "true" is found as 0.0,
    // becomes "0" and reads as false.
    EXPECT_FALSE(GetBoolAttribute(document.first_node()->first_attribute(), "node", {{"true", 0.0}}));
}

TEST(GetBoolAttribute, NullAttributeNamesTheNode)
{
    try
    {
        // The null check comes before the attribute's name is read, so the message can name only
        // the node.
        GetBoolAttribute(nullptr, "button", {});
        FAIL();
    }
    catch (const Veltrix::CException& e)
    {
        EXPECT_EQ(WithoutLocation(e.what()), "Attribute empty for node button");
    }
}

TEST(ParseBool, NamesAttributeNodeAndValue)
{
    EXPECT_TRUE(ParseBool("true", "n", "a"));
    EXPECT_FALSE(ParseBool("0", "n", "a"));
    try
    {
        // The comparison is case-sensitive, so "False" is refused. The node is passed before the
        // attribute, while the message names the attribute first.
        ParseBool("False", "slider", "visible");
        FAIL();
    }
    catch (const Veltrix::CException& e)
    {
        EXPECT_EQ(WithoutLocation(e.what()),
                  "Invalid argument for attribute visible in node slider: required one of 0, false, 1, true instead of : False");
    }
}

} // namespace
