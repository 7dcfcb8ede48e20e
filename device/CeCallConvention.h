// Whether a function passes and returns only single 32-bit words: the one case in which clang's
// ARM procedure call standard and Windows CE's ARM convention agree. They differ for 64-bit
// values (register pairs), small structures returned (in r0 against through a hidden pointer),
// 64-bit variadic arguments and the stack's alignment at a call (8 against 4 bytes).
//
//   QV_CE_WORDS_ONLY(&SomeFunction, name);   does not compile unless it passes words only
//
// A word is an integer, enum (ints with -fno-short-enums), pointer or wchar_t (16 bits with
// -fshort-wchar) of at most 4 bytes; no structure or union however small, no floating point.
// Functions of up to ten arguments (a table call passes its table first) and member functions
// of up to three (`this` is a pointer) are known; a variadic function matches none and so
// never compiles.
// The tables and one-line functions here are laid out by hand.
// clang-format off
#pragma once

#include "CompileCheck.h"

namespace CeCall {

template <class T>
class IsClass {
    template <class U> static char Probe(int U::*);
    template <class U> static long Probe(...);

public:
    enum { value = sizeof(Probe<T>(0)) == 1 };
};

template <class T> struct Word { enum { value = sizeof(T) <= 4 && !IsClass<T>::value }; };
template <> struct Word<void> { enum { value = 1 }; }; // no result, or no such argument
template <> struct Word<float> { enum { value = 0 }; };

template <class R, class A1 = void, class A2 = void, class A3 = void, class A4 = void, class A5 = void,
          class A6 = void, class A7 = void, class A8 = void, class A9 = void, class A10 = void>
struct Words {
    enum {
        value = Word<R>::value && Word<A1>::value && Word<A2>::value && Word<A3>::value && Word<A4>::value &&
                Word<A5>::value && Word<A6>::value && Word<A7>::value && Word<A8>::value && Word<A9>::value &&
                Word<A10>::value
    };
};

template <class F> struct Of; // not a function of known shape: no check passes

template <class R> struct Of<R (*)()> : Words<R> {};
template <class R, class A1> struct Of<R (*)(A1)> : Words<R, A1> {};
template <class R, class A1, class A2> struct Of<R (*)(A1, A2)> : Words<R, A1, A2> {};
template <class R, class A1, class A2, class A3> struct Of<R (*)(A1, A2, A3)> : Words<R, A1, A2, A3> {};
template <class R, class A1, class A2, class A3, class A4>
struct Of<R (*)(A1, A2, A3, A4)> : Words<R, A1, A2, A3, A4> {};
template <class R, class A1, class A2, class A3, class A4, class A5>
struct Of<R (*)(A1, A2, A3, A4, A5)> : Words<R, A1, A2, A3, A4, A5> {};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6>
struct Of<R (*)(A1, A2, A3, A4, A5, A6)> : Words<R, A1, A2, A3, A4, A5, A6> {};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
struct Of<R (*)(A1, A2, A3, A4, A5, A6, A7)> : Words<R, A1, A2, A3, A4, A5, A6, A7> {};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
struct Of<R (*)(A1, A2, A3, A4, A5, A6, A7, A8)> : Words<R, A1, A2, A3, A4, A5, A6, A7, A8> {};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class A9>
struct Of<R (*)(A1, A2, A3, A4, A5, A6, A7, A8, A9)> : Words<R, A1, A2, A3, A4, A5, A6, A7, A8, A9> {};
template <class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8, class A9,
          class A10>
struct Of<R (*)(A1, A2, A3, A4, A5, A6, A7, A8, A9, A10)>
    : Words<R, A1, A2, A3, A4, A5, A6, A7, A8, A9, A10> {};

template <class R, class C> struct Of<R (C::*)()> : Words<R> {};
template <class R, class C, class A1> struct Of<R (C::*)(A1)> : Words<R, A1> {};
template <class R, class C, class A1, class A2> struct Of<R (C::*)(A1, A2)> : Words<R, A1, A2> {};
template <class R, class C, class A1, class A2, class A3> struct Of<R (C::*)(A1, A2, A3)> : Words<R, A1, A2, A3> {};

template <bool> struct OnlyWords; // a function that passes more than words finds no Yes here
template <> struct OnlyWords<true> { typedef char Yes; };

// Declared only: its type is what sizeof looks at.
template <class F> typename OnlyWords<Of<F>::value>::Yes PassesWords(F);

} // namespace CeCall

#define QV_CE_WORDS_ONLY(function, name) QV_COMPILE_CHECK(sizeof(CeCall::PassesWords(function)) == 1, name)
// clang-format on
