/*
 * Checks SplitSymbolName, which turns a symbol into a class and a procedure name, and
 * IsReporterSymbol, which tells the reporter's own symbols from others. Each is checked against a
 * table of symbols and expected answers.
 */
#include "reporter/capture/debug/function_names.h"

#include <gtest/gtest.h>

namespace rudevudid::capture {
namespace {

TEST(FunctionNamesTest, SplitsDemangledNamesIntoClassAndProcedure) {
    struct Case {
        const char* symbol;
        const char* className;
        const char* procedure;
    };
    // Unmangled names, and anything that fails to demangle, come back whole as the procedure with
    // no class. Only the innermost enclosing name becomes the class, so namespaces drop out, and a
    // thunk reads as the function it leads to.
    static constexpr Case kCases[] = {
        {"main", "", "main"},
        {"memcpy", "", "memcpy"},
        {"_Z3fooi", "", "foo"},
        {"_ZN7emitdav6driver6TForm110FormCreateEv", "TForm1", "FormCreate"},
        {"_ZNK3Cls3getEv", "Cls", "get"},  // const
        {"_ZN3CLsD2Ev", "CLs", "~CLs"},    // destructor
        {"_ZN2ns12_GLOBAL__N_13runEv", "(anonymous namespace)", "run"},
        {"_ZN3FooplERKS_", "Foo", "operator+"},
        {"_ZN3FooclEv", "Foo", "operator()"},
        {"_ZN3FoolsEi", "Foo", "operator<<"},
        {"_ZN3FooltERKS_", "Foo", "operator<"},
        {"_Z3maxIiET_S0_S0_", "", "max<int>"},  // return type
        {"_ZNSt6vectorIiSaIiEE9push_backERKi", "vector<int, std::allocator<int> >", "push_back"},
        {"_ZThn16_N7emitdav6driver6TForm1D1Ev", "TForm1", "~TForm1"},  // thunk
        {"_Znot_mangled", "", "_Znot_mangled"},
    };
    // The trace names the symbol whose split failed.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.symbol);
        const FunctionName name = SplitSymbolName(c.symbol);
        EXPECT_EQ(name.className, c.className);
        EXPECT_EQ(name.procedure, c.procedure);
    }
}

TEST(FunctionNamesTest, TellsTheReportersOwnSymbols) {
    struct Case {
        const char* symbol;
        bool reporter;
    };
    // Symbols count as the reporter's when they are inside namespace rudevudid::capture (lambdas
    // and .cold parts included) or are one of a few exact plain names. A name that only starts
    // like one of them does not count.
    static constexpr Case kCases[] = {
        {"_ZN9rudevudid7capture10TraceStackERNS0_12TraceRequestE", true},
        {"_ZNK9rudevudid7capture13ModuleRecord4NameEv", true},
        {"_ZZN9rudevudid7capture5StartEvENKUlvE_clEv", true},
        {"_ZN9rudevudid7capture5StartEv.cold", true},
        {"RudevuDidRecordThrow", true},
        {"RudevuDid_CallGeneralRaise", true},
        {"ExceptionManager", true},
        {"ExceptionManager.cold", true},
        {"ExceptionManagerOfMyOwn", false},
        {"_ZN7emitdav6driver6TForm110FormCreateEv", false},
        {"_ZN10rudevudidx4MineEv", false},
        {"main", false},
        {"__cxa_throw", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(IsReporterSymbol(c.symbol), c.reporter);
    }
}

}  // namespace
}  // namespace rudevudid::capture
