// The library exports exactly the names of the export list: nothing internal
// leaks out, every listed name is there, and each name's component is the
// file that defines it.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

struct ExportEntry {
    int number;
    std::string component;
};

std::map<std::string, ExportEntry> read_export_list()
{
    std::map<std::string, ExportEntry> list;
    std::ifstream in(QUOREL_EXPORT_LIST);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ExportEntry e;
        std::string name;
        fields >> e.number >> name >> e.component;
        list[name] = e;
    }
    return list;
}

// Defined dynamic symbols of the shared library, read with nm.
std::set<std::string> dynamic_symbols()
{
    std::set<std::string> names;
    std::string command = std::string("nm -D --defined-only ") + QUOREL_LIBRARY;
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return names;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) {
        std::istringstream fields(buf);
        std::string address, type, name;
        fields >> address >> type >> name;
        if (name.empty()) continue;
        auto at = name.find('@');
        if (at != std::string::npos) name = name.substr(0, at);
        // The version node itself appears as an absolute symbol.
        if (type == "A") continue;
        names.insert(name);
    }
    pclose(p);
    return names;
}

TEST(Exports, ListHoldsEveryNumberOnce)
{
    auto list = read_export_list();
    std::set<int> numbers;
    for (auto &[name, e] : list) EXPECT_TRUE(numbers.insert(e.number).second) << name;
    EXPECT_EQ(list.size(), 162u);
    auto count_in = [&](int lo, int hi) {
        int n = 0;
        for (int x : numbers) n += x >= lo && x <= hi;
        return n;
    };
    EXPECT_EQ(count_in(101, 160), 60);
    // Line-editor functions added after the first sixty.
    EXPECT_EQ(count_in(161, 200), 7);
    EXPECT_EQ(count_in(201, 248), 48);
    EXPECT_EQ(count_in(249, 300), 2);  // the colouring and suggestion hooks
    EXPECT_EQ(count_in(301, 329), 29);
    EXPECT_EQ(count_in(401, 410), 10);
    EXPECT_EQ(count_in(501, 502), 2);
    EXPECT_EQ(count_in(601, 604), 4);
}

TEST(Exports, NothingOutsideTheListLeaves)
{
    auto list = read_export_list();
    auto symbols = dynamic_symbols();
    ASSERT_FALSE(symbols.empty()) << "could not read the library's symbols";
    for (const std::string &name : symbols) EXPECT_TRUE(list.count(name)) << "exported but not listed: " << name;
}

TEST(Exports, EveryListedNameIsExported)
{
    auto list = read_export_list();
    auto symbols = dynamic_symbols();
    ASSERT_FALSE(symbols.empty()) << "could not read the library's symbols";
    for (auto &[name, e] : list)
        EXPECT_TRUE(symbols.count(name)) << "listed but not exported: " << e.number << " " << name;
}

// The source file each global name of the library's objects is defined in,
// as its path under the source tree without ".cc" (an object is named after
// its source: .../qrhistlb_objects.dir/bind/bind_ops.cc.o).  One nm reads
// every object and names the object on each line.
std::map<std::string, std::string> defining_files()
{
    std::map<std::string, std::string> files;
    std::ifstream objects(QUOREL_OBJECT_LIST);
    std::string object, command = "nm --defined-only -g -A";
    while (std::getline(objects, object))
        if (!object.empty()) command += " '" + object + "'";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return files;
    const std::string marker = "qrhistlb_objects.dir/";
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) {
        std::istringstream fields(buf);
        std::string where, type, name;
        fields >> where >> type >> name;
        size_t at = where.find(marker);
        size_t suffix = where.rfind(".cc.o:");
        if (name.empty() || at == std::string::npos || suffix == std::string::npos || suffix < at) continue;
        files[name] = where.substr(at + marker.size(), suffix - at - marker.size());
    }
    pclose(p);
    return files;
}

// A component is the file a name lives in, so that the list leads a reader
// (and a merge) to the code.
TEST(Exports, EachComponentIsTheFileThatDefinesTheName)
{
    auto list = read_export_list();
    auto files = defining_files();
    ASSERT_FALSE(files.empty()) << "could not read the library's objects";
    for (auto &[name, e] : list) {
        std::ifstream source(std::string(QUOREL_SOURCE_DIR) + "/" + e.component + ".cc");
        EXPECT_TRUE(source.good()) << e.number << " " << name << ": no file " << e.component << ".cc";
        auto found = files.find(name);
        if (found == files.end())
            ADD_FAILURE() << e.number << " " << name << ": defined in none of the library's objects";
        else
            EXPECT_EQ(e.component, found->second) << e.number << " " << name;
    }
}

}  // namespace
