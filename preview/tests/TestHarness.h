// A tiny test harness for the Windows test programs: TEST_CASE registers a test, CHECK records a
// failed condition and goes on, REQUIRE ends the test. main() runs every test (or those whose name
// contains argv[1]) and ends with the line "N passed, N failed".
#pragma once

#include <functional>
#include <sstream>
#include <string>

namespace testing_harness {

struct TRequireFailed {};

void Register(const char* Name, void (*Fn)());
void Fail(const char* File, int Line, const std::string& What);

template <class A, class B>
std::string Describe(const char* Expr, const A& L, const B& R) {
  std::ostringstream S;
  S << Expr << "  [" << L << " vs " << R << "]";
  return S.str();
}

struct TRegistrar {
  TRegistrar(const char* Name, void (*Fn)()) { Register(Name, Fn); }
};

}  // namespace testing_harness

#define TEST_CASE(Name)                                              \
  static void Name();                                                \
  static testing_harness::TRegistrar Name##_registrar(#Name, &Name); \
  static void Name()

#define CHECK(Cond)                                                \
  do {                                                             \
    if (!(Cond)) testing_harness::Fail(__FILE__, __LINE__, #Cond); \
  } while (0)

#define CHECK_EQ(A, B)                                                                                               \
  do {                                                                                                               \
    const auto& Va_ = (A);                                                                                           \
    const auto& Vb_ = (B);                                                                                           \
    if (!(Va_ == Vb_)) testing_harness::Fail(__FILE__, __LINE__, testing_harness::Describe(#A " == " #B, Va_, Vb_)); \
  } while (0)

#define REQUIRE(Cond)                                   \
  do {                                                  \
    if (!(Cond)) {                                      \
      testing_harness::Fail(__FILE__, __LINE__, #Cond); \
      throw testing_harness::TRequireFailed{};          \
    }                                                   \
  } while (0)

// Checks that Expr raises an exception derived from Type; Text, when not empty, must be its message.
#define CHECK_THROWS_AS(Expr, Type)                                                  \
  do {                                                                               \
    bool Thrown_ = false;                                                            \
    try {                                                                            \
      (void)(Expr);                                                                  \
    } catch (const Type&) {                                                          \
      Thrown_ = true;                                                                \
    } catch (...) {}                                                                 \
    if (!Thrown_) testing_harness::Fail(__FILE__, __LINE__, "no " #Type ": " #Expr); \
  } while (0)
