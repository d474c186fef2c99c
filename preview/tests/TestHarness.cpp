/*
 * Keeps the list of tests and runs them one after another from main. Registrars fill the list
 * before main starts; a failed check calls Fail, which raises the counter that main clears before
 * a test and reads after it.
 */
#include "TestHarness.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <exception>
#include <vector>

namespace testing_harness {
namespace {

struct TTest {
  const char* Name;
  void (*Fn)();
};

std::vector<TTest>& Tests() {
  // Made on the first call, so a registrar in another source file can use it whatever the order of
  // static initialisation.
  static std::vector<TTest> List;
  return List;
}

int CurrentFailures = 0;

}  // namespace

void Register(const char* Name, void (*Fn)()) { Tests().push_back({Name, Fn}); }

void Fail(const char* File, int Line, const std::string& What) {
  ++CurrentFailures;
  std::printf("  %s:%d: failed: %s\n", File, Line, What.c_str());
  std::fflush(stdout);
}

}  // namespace testing_harness

int main(int argc, char** argv) {
  using namespace testing_harness;
  // The preview handler is apartment-threaded: the tests run in a single-threaded apartment.
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  const std::string Filter = argc > 1 ? argv[1] : "";
  int Passed = 0, Failed = 0;
  for (const TTest& T : Tests()) {
    if (!Filter.empty() && std::string(T.Name).find(Filter) == std::string::npos) continue;
    CurrentFailures = 0;
    std::printf("[ RUN  ] %s\n", T.Name);
    std::fflush(stdout);
    // REQUIRE counts its failure before it throws, so its handler has nothing to add.
    try {
      T.Fn();
    } catch (const TRequireFailed&) {
    } catch (const std::exception& E) {
      Fail(__FILE__, __LINE__, std::string("exception: ") + E.what());
    } catch (...) {
      Fail(__FILE__, __LINE__, "unknown exception");
    }
    if (CurrentFailures == 0) {
      ++Passed;
      std::printf("[   OK ] %s\n", T.Name);
    } else {
      ++Failed;
      std::printf("[ FAIL ] %s\n", T.Name);
    }
    std::fflush(stdout);
  }
  std::printf("%d passed, %d failed\n", Passed, Failed);
  std::fflush(stdout);
  CoUninitialize();
  // A filter that matches no test also gives exit code 1.
  return Failed == 0 && Passed > 0 ? 0 : 1;
}
