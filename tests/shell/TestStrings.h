/*
 * Two neighbouring numeric ids as plain macros, 40000 and 40001.
 */
#pragma once
#define IDS_TEST_LONG_TIP 40000
#define IDS_TEST_TWO_FEEDS 40001
