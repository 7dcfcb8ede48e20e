// Numbers of the viewer's resources and commands, shared by Quorvant.rc and the code.
#pragma once

// CMainFrame hands this number to its window class declaration, so the resource script and the
// frame must agree on it.
#define IDR_MAINFRAME           128
#define IDD_ABOUTBOX            100

#ifndef IDC_STATIC
// For controls that the code never looks up, which may therefore share one number.
#define IDC_STATIC              (-1)
#endif

// The viewer's own commands, numbered well below the standard block that starts at 0xE100.
#define ID_FILE_CONNECT         32775
#define ID_FILE_DISCONNECT      32776

// Standard command numbers of the window kit; the kit's own headers use the same values.
#define ID_FILE_NEW             0xE100
// Of the standard commands, CMainFrame's own map entries take New, Copy, About, Exit and the two
// bar toggles.
#define ID_FILE_OPEN            0xE101
#define ID_FILE_CLOSE           0xE102
#define ID_FILE_SAVE            0xE103
#define ID_FILE_SAVE_AS         0xE104
#define ID_FILE_PAGE_SETUP      0xE105
#define ID_FILE_PRINT_SETUP     0xE106
#define ID_FILE_PRINT           0xE107
#define ID_FILE_PRINT_PREVIEW   0xE109
#define ID_EDIT_CLEAR           0xE120
#define ID_EDIT_CLEAR_ALL       0xE121
#define ID_EDIT_COPY            0xE122
#define ID_EDIT_CUT             0xE123
#define ID_EDIT_FIND            0xE124
#define ID_EDIT_PASTE           0xE125
#define ID_EDIT_REPEAT          0xE128
#define ID_EDIT_REPLACE         0xE129
#define ID_EDIT_SELECT_ALL      0xE12A
#define ID_EDIT_UNDO            0xE12B
#define ID_EDIT_REDO            0xE12C
#define ID_WINDOW_NEW           0xE130
#define ID_WINDOW_ARRANGE       0xE131
#define ID_WINDOW_CASCADE       0xE132
#define ID_WINDOW_TILE_HORZ     0xE133
#define ID_WINDOW_TILE_VERT     0xE134
#define ID_WINDOW_SPLIT         0xE135
#define ID_APP_ABOUT            0xE140
#define ID_APP_EXIT             0xE141
#define ID_NEXT_PANE            0xE150
#define ID_PREV_PANE            0xE151
// Each of the two bar ids serves both as the menu command and as the update-map element that
// carries its check mark.
#define ID_VIEW_TOOLBAR         0xE800
#define ID_VIEW_STATUS_BAR      0xE801

#define ATL_IDS_IDLEMESSAGE     0xE001
// The system command texts up to ATL_IDS_SCTASKLIST follow the Windows SC_ values: 0xEF00 plus the
// command's distance from 0xF000 divided by 16. SC_RESTORE, 0xF120, thus gives 0xEF12; renumbering
// one would break that match.
#define ATL_IDS_SCSIZE          0xEF00
#define ATL_IDS_SCMOVE          0xEF01
#define ATL_IDS_SCMINIMIZE      0xEF02
#define ATL_IDS_SCMAXIMIZE      0xEF03
#define ATL_IDS_SCNEXTWINDOW    0xEF04
#define ATL_IDS_SCPREVWINDOW    0xEF05
#define ATL_IDS_SCCLOSE         0xEF06
#define ATL_IDS_SCRESTORE       0xEF12
#define ATL_IDS_SCTASKLIST      0xEF13
#define ATL_IDS_MDICHILD        0xEF1F
#define ATL_IDS_MRU_FILE        0xEFDA
