// A compile-time check that every compiler of both deliverables accepts, the handheld's C++03
// ones included: a false condition declares an array of negative size.
#pragma once

#define QV_COMPILE_CHECK_JOIN_(a, b) a##b
#define QV_COMPILE_CHECK_JOIN(a, b) QV_COMPILE_CHECK_JOIN_(a, b)

// QV_COMPILE_CHECK(condition, name): name says what holds and must be unique in its scope.
#define QV_COMPILE_CHECK(condition, name) typedef char QV_COMPILE_CHECK_JOIN(qv_check_, name)[(condition) ? 1 : -1]
