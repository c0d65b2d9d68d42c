// The library exports exactly the names of the export list: nothing internal
// leaks out, and every name of a component that is built is there.
#include <gtest/gtest.h>

#include <stdio.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// Components whose exports must all be present; a component joins this set
// when its code lands in the library.
const std::set<std::string> kBuiltComponents = {
    "core/loop",        "core/line",         "keymaps/tables",   "keymaps/funmap",
    "terminal/input",   "terminal/caps",     "terminal/modes",   "services/undo",
    "services/killring", "display/prompt",   "display/redisplay", "display/message",
    "bind/ops",         "bind/initfile",     "bind/variables",   "history/list",
    "history/search",   "history/words",    "history/expand",   "history/file",
    "tilde/tilde",      "terminal/signals",  "bind/dump",        "complete/engine",
    "complete/generators", "terminal/styles",  "core/suggestion", "core/event_loop", "core/print_above",
};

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

TEST(Exports, EveryNameOfABuiltComponentIsExported)
{
    auto list = read_export_list();
    auto symbols = dynamic_symbols();
    for (auto &[name, e] : list) {
        if (!kBuiltComponents.count(e.component)) continue;
        EXPECT_TRUE(symbols.count(name)) << "listed but not exported: " << e.number << " " << name;
    }
}

}  // namespace
