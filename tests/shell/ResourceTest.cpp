// The built Quorvant.exe's resources, read back as data: menu, accelerators, toolbar, bitmap,
// icon, strings, About template, version block and manifest.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

#include "ShellTestSupport.h"

namespace {

std::wstring ProgramPath()
{
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    return s.substr(0, s.find_last_of(L"\\/") + 1) + L"Quorvant.exe";
}

// Fixture that opens the program once for the whole suite and shares the handle through a static
// member. The tests read from it and change nothing in it, so their order does not matter.
class ProgramResources : public ::testing::Test {
protected:
    static HMODULE s_hModule;
    static void SetUpTestSuite()
    {
        // Mapped as a data file, the program does not run its entry point or have its imports
        // resolved, yet the resource functions accept the handle.
        s_hModule = ::LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    }
    static void TearDownTestSuite()
    {
        if (s_hModule)
            ::FreeLibrary(s_hModule);
        s_hModule = nullptr;
    }
    // A fatal failure here makes GoogleTest skip the test body, so the bodies use the handle
    // without checking it again.
    void SetUp() override { ASSERT_NE(s_hModule, nullptr) << "cannot load " << Narrow(ProgramPath()); }

    // Copies a resource's bytes; one that is not found gives an empty vector, which is why callers
    // check the size before they index. The type comes first here, while FindResourceW takes the
    // name first.
    std::vector<BYTE> Raw(LPCWSTR type, LPCWSTR name) const
    {
        HRSRC hRsrc = ::FindResourceW(s_hModule, name, type);
        if (!hRsrc)
            return {};
        const BYTE* p = static_cast<const BYTE*>(::LockResource(::LoadResource(s_hModule, hRsrc)));
        return std::vector<BYTE>(p, p + ::SizeofResource(s_hModule, hRsrc));
    }
    std::wstring String(UINT id) const
    {
        const wchar_t* p = nullptr;
        // With a buffer size of 0, LoadStringW stores a pointer to the string inside the mapped
        // resource and returns its length. The text need not end in a null there, so the length
        // bounds the copy. A missing id returns 0 and becomes an empty string.
        const int n = ::LoadStringW(s_hModule, id, reinterpret_cast<LPWSTR>(&p), 0);
        return n > 0 ? std::wstring(p, n) : std::wstring();
    }
};
HMODULE ProgramResources::s_hModule = nullptr;

// Reads the pieces of a dialog template in order.
class TemplateReader {
public:
    // Keeps pointers into the caller's bytes without copying them, so the buffer must outlive the
    // reader.
    TemplateReader(const BYTE* p, size_t cb) : m_p(p), m_end(p + cb) {}
    WORD Word() { return Take<WORD>(); }
    DWORD Dword() { return Take<DWORD>(); }
    short Short() { return static_cast<short>(Take<WORD>()); }
    // A string or an ordinal (0xFFFF, number): the ordinal comes back as "#number".
    std::wstring SzOrOrd()
    {
        // The first word decides the form: 0 is an empty string, 0xFFFF announces a number,
        // anything else is the first character. The words 0xFFFF, 0x0080 give "#128". Past the end
        // Word() returns 0, which also ends the loop on text cut short.
        const WORD first = Word();
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Word());
        std::wstring s;
        for (WORD c = first; c != 0; c = Word())
            s += static_cast<wchar_t>(c);
        return s;
    }
    // Rounds up the address itself, not the offset from the start of the template. The two agree
    // because the bytes come from a vector, whose heap block begins on a DWORD boundary.
    void AlignDword()
    {
        while ((reinterpret_cast<uintptr_t>(m_p) & 3) != 0)
            ++m_p;
    }
    bool Overrun() const { return m_overrun; }

private:
    template <class V>
    V Take()
    {
        V v{};
        // A read that does not fit returns zero and leaves the position where it was. The flag is
        // never cleared, so a caller can read a whole template and check Overrun() once at the
        // end.
        if (m_p + sizeof(V) > m_end) {
            m_overrun = true;
            return v;
        }
        // Copied bytewise because a value in the template need not lie at an address aligned for
        // its type.
        std::memcpy(&v, m_p, sizeof(V));
        m_p += sizeof(V);
        return v;
    }
    const BYTE* m_p;
    const BYTE* m_end;
    bool m_overrun = false;
};

} // namespace

// The line break is part of the stored string, so both the long text before it and the short one
// after it are compared. A missing string reads as empty and fails its own row, and the other rows
// are still checked.
TEST_F(ProgramResources, StringTableHoldsEveryShownText)
{
    struct Row {
        UINT id;
        const wchar_t* text;
    } rows[] = {
        {128, L"Quorvant"},
        {57345, L"Ready"},
        {32775, L"Connect"},
        {32776, L"Disconnect"},
        {57634, L"Copy the selection and put it on the Clipboard\nCopy"},
        {57664, L"Display program information, version number and copyright\nAbout"},
        {57665, L"Quit the application; prompts to save documents\nExit"},
        {59392, L"Show or hide the toolbar\nToggle ToolBar"},
        {59393, L"Show or hide the status bar\nToggle StatusBar"},
        {61184, L"Change the window size"},
        {61185, L"Change the window position"},
        {61186, L"Reduce the window to an icon"},
        {61187, L"Enlarge the window to full size"},
        {61188, L"Switch to the next document window"},
        {61189, L"Switch to the previous document window"},
        {61190, L"Close the active window and prompts to save the documents"},
        {61202, L"Restore the window to normal size"},
        {61203, L"Activate Task List"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(String(r.id), r.text) << "string " << r.id;
}

// Checks that these 29 strings exist, ten listed singly and 8 + 5 + 6 from the ranges, without
// fixing their wording.
TEST_F(ProgramResources, StringTableHoldsTheUnshownPrompts)
{
    std::vector<UINT> ids = {57609, 57632, 57633, 57635, 57636, 57637, 57680, 57681, 61215, 61402};
    for (UINT id = 57600; id <= 57607; ++id)
        ids.push_back(id);
    for (UINT id = 57640; id <= 57644; ++id)
        ids.push_back(id);
    for (UINT id = 57648; id <= 57653; ++id)
        ids.push_back(id);
    for (UINT id : ids)
        EXPECT_FALSE(String(id).empty()) << "string " << id;
}

TEST_F(ProgramResources, MenuHasTheFourPopupsWithTheirCommands)
{
    HMENU hMenu = ::LoadMenuW(s_hModule, MAKEINTRESOURCEW(128));
    ASSERT_NE(hMenu, nullptr);
    struct Item {
        const wchar_t* text; // null for a separator
        UINT id;
    };
    struct Popup {
        const wchar_t* text;
        std::vector<Item> items;
    } popups[] = {
        {L"&File", {{L"&Connect", 32775}, {L"&Disconnect", 32776}, {nullptr, 0}, {L"E&xit", 57665}}},
        {L"&Edit", {{L"&Copy\tCtrl+C", 57634}}},
        {L"&View", {{L"&Toolbar", 59392}, {L"&Status Bar", 59393}}},
        {L"&Help", {{L"&About Quorvant...", 57664}}},
    };
    // The counts, here and for each popup, are fatal checks because the loops index the expected
    // tables by menu position.
    ASSERT_EQ(::GetMenuItemCount(hMenu), 4);
    for (int i = 0; i < 4; ++i) {
        wchar_t text[64] = {};
        ::GetMenuStringW(hMenu, i, text, 64, MF_BYPOSITION);
        EXPECT_STREQ(text, popups[i].text);
        HMENU hSub = ::GetSubMenu(hMenu, i);
        ASSERT_NE(hSub, nullptr) << Narrow(popups[i].text);
        ASSERT_EQ(::GetMenuItemCount(hSub), static_cast<int>(popups[i].items.size())) << Narrow(popups[i].text);
        // GetMenuDefaultItem returns -1 when no item of the popup is the default.
        EXPECT_EQ(::GetMenuDefaultItem(hSub, TRUE, 0), static_cast<UINT>(-1));
        for (size_t j = 0; j < popups[i].items.size(); ++j) {
            const Item& expected = popups[i].items[j];
            // Filled anew for each item, because GetMenuItemInfoW replaces cch, the buffer's size
            // on entry, with the length of the text it found.
            MENUITEMINFOW mii = {};
            mii.cbSize = sizeof(mii);
            wchar_t itemText[64] = {};
            mii.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_SUBMENU;
            mii.dwTypeData = itemText;
            mii.cch = 64;
            ASSERT_TRUE(::GetMenuItemInfoW(hSub, static_cast<UINT>(j), TRUE, &mii));
            // A separator has no text or command to compare, so its type flag settles it and the
            // remaining checks are skipped.
            if (expected.text == nullptr) {
                EXPECT_TRUE(mii.fType & MFT_SEPARATOR) << "item " << j;
                continue;
            }
            EXPECT_STREQ(itemText, expected.text);
            EXPECT_EQ(mii.wID, expected.id) << Narrow(expected.text);
            EXPECT_EQ(mii.fState, 0u) << Narrow(expected.text) << ": no check, grey or default mark";
            EXPECT_EQ(mii.hSubMenu, nullptr);
        }
    }
    ::DestroyMenu(hMenu);
}

// Entries are compared by position, so their order counts as well as their content. The flags must
// match exactly: an extra or absent modifier fails, and so does a key stored as a character
// instead of a virtual key.
TEST_F(ProgramResources, AcceleratorTableHasEveryKeyAsVirtualKey)
{
    HACCEL hAccel = ::LoadAcceleratorsW(s_hModule, MAKEINTRESOURCEW(128));
    ASSERT_NE(hAccel, nullptr);
    ACCEL table[32] = {};
    // Returns the number of entries copied. Room for 32 against 14 expected lets surplus entries
    // show up in the count instead of being cut off.
    const int n = ::CopyAcceleratorTableW(hAccel, table, 32);
    const ACCEL expected[] = {
        {FVIRTKEY | FCONTROL, 'C', 57634}, {FVIRTKEY | FCONTROL, VK_INSERT, 57634},
        {FVIRTKEY | FCONTROL, 'N', 57600}, {FVIRTKEY | FCONTROL, 'O', 57601},
        {FVIRTKEY | FCONTROL, 'S', 57603}, {FVIRTKEY | FCONTROL, 'P', 57607},
        {FVIRTKEY | FCONTROL, 'Z', 57643}, {FVIRTKEY | FALT, VK_BACK, 57643},
        {FVIRTKEY | FCONTROL, 'X', 57635}, {FVIRTKEY | FSHIFT, VK_DELETE, 57635},
        {FVIRTKEY | FCONTROL, 'V', 57637}, {FVIRTKEY | FSHIFT, VK_INSERT, 57637},
        {FVIRTKEY, VK_F6, 57680},          {FVIRTKEY | FSHIFT, VK_F6, 57681},
    };
    ASSERT_EQ(n, static_cast<int>(sizeof(expected) / sizeof(expected[0])));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(table[i].fVirt, expected[i].fVirt) << "entry " << i;
        EXPECT_EQ(table[i].key, expected[i].key) << "entry " << i;
        EXPECT_EQ(table[i].cmd, expected[i].cmd) << "entry " << i;
    }
}

TEST_F(ProgramResources, ToolbarLayoutListsTheButtonsAndSeparator)
{
    const std::vector<BYTE> raw = Raw(MAKEINTRESOURCEW(241), MAKEINTRESOURCEW(128));
    // Version 1, buttons of 16 x 15 pixels and 4 items, followed by the items' commands, where 0
    // stands for the separator. The three real buttons match the three 16-pixel pictures in the
    // 48-pixel-wide bitmap.
    const WORD expected[] = {1, 16, 15, 4, 32775, 32776, 0, 57634};
    // Equal sizes come first, since memcmp reads 16 bytes from both sides.
    ASSERT_EQ(raw.size(), sizeof(expected));
    EXPECT_EQ(std::memcmp(raw.data(), expected, sizeof(expected)), 0);
}

TEST_F(ProgramResources, ToolbarBitmapHasThreePicturesOnGrey)
{
    // A bitmap resource begins at its info header, without the file header a .bmp file has. At 24
    // bits uncompressed there is no colour table to allow for, so the pixels are taken to start
    // biSize bytes in.
    const std::vector<BYTE> raw = Raw(RT_BITMAP, MAKEINTRESOURCEW(128));
    ASSERT_GE(raw.size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER h;
    std::memcpy(&h, raw.data(), sizeof(h));
    EXPECT_EQ(h.biWidth, 48);
    EXPECT_EQ(h.biHeight, 15);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    // Rows are padded to a multiple of four bytes: 48 * 3 = 144 already is one, so the stride
    // stays 144 and 15 rows take 2160 bytes. The size check below keeps every pixel read inside
    // the data.
    const size_t stride = (48 * 3 + 3) & ~3u;
    ASSERT_GE(raw.size(), h.biSize + stride * 15);
    // Pixel (x, y) from the top, as red, green, blue.
    auto pixel = [&](int x, int y) {
        // A positive height means the bottom row is stored first, so y = 0 is stored row 14, 2016
        // bytes into the pixels. Each pixel is stored blue, green, red, hence the reversed
        // indexes.
        const BYTE* p = raw.data() + h.biSize + stride * (14 - y) + x * 3;
        return RGB(p[2], p[1], p[0]);
    };
    const COLORREF grey = RGB(192, 192, 192);
    // The left and right edge columns of the three 16-pixel cells (0-15, 16-31, 32-47), at top and
    // bottom: each picture must leave its corners grey.
    for (int x : {0, 15, 16, 31, 32, 47})
        for (int y : {0, 14})
            EXPECT_EQ(pixel(x, y), grey) << x << "," << y;
    // Connect: green inside the triangle, grey right of its tip.
    const COLORREF connect = pixel(7, 7);
    EXPECT_TRUE(GetGValue(connect) > 100 && GetRValue(connect) < 50 && GetBValue(connect) < 50);
    EXPECT_EQ(pixel(14, 7), grey);
    // Disconnect: a blue square.
    for (int x : {21, 24, 26})
        for (int y : {5, 7, 10}) {
            const COLORREF c = pixel(x, y);
            EXPECT_TRUE(GetBValue(c) > 200 && GetRValue(c) < 50) << x << "," << y;
        }
    // Copy: white paper of both documents, where they do not overlap, and a dark border.
    EXPECT_EQ(pixel(35, 2), RGB(255, 255, 255));
    EXPECT_EQ(pixel(43, 12), RGB(255, 255, 255));
    EXPECT_EQ(pixel(37, 7), RGB(0, 0, 0));
}

TEST_F(ProgramResources, IconHasLargeAndSmallSixteenColourImages)
{
    const std::vector<BYTE> raw = Raw(RT_GROUP_ICON, MAKEINTRESOURCEW(128));
    ASSERT_GE(raw.size(), 6u);
    WORD header[3];
    std::memcpy(header, raw.data(), 6);
    ASSERT_EQ(header[1], 1); // icons
    // The directory is a 6-byte header, whose third word counts the images, followed by 14 bytes
    // per image. Two images make 34 bytes; an exact match keeps the entry reads below in bounds.
    ASSERT_EQ(raw.size(), 6u + header[2] * 14u);
    std::vector<int> sizes;
    for (WORD i = 0; i < header[2]; ++i) {
        // An entry holds width, height and colour count in a byte each, a reserved byte, the
        // planes word, and then the bit count at offset 6.
        const BYTE* e = raw.data() + 6 + i * 14;
        WORD bitCount;
        std::memcpy(&bitCount, e + 6, 2);
        EXPECT_EQ(e[0], e[1]) << "square";
        EXPECT_EQ(e[2], 16) << "16 colours";
        EXPECT_EQ(bitCount, 4);
        sizes.push_back(e[0]);
    }
    // The order is checked too: the 32-pixel image comes before the 16-pixel one.
    EXPECT_EQ(sizes, (std::vector<int>{32, 16}));
}

// Walks the template field by field from the start. Nothing in it gives offsets, so each read
// depends on all the earlier ones having consumed the right number of bytes.
TEST_F(ProgramResources, AboutTemplateHasItsStyleSizeAndControls)
{
    const std::vector<BYTE> raw = Raw(RT_DIALOG, MAKEINTRESOURCEW(100));
    ASSERT_FALSE(raw.empty());
    TemplateReader t(raw.data(), raw.size());
    const DWORD style = t.Dword();
    // An extended template starts with the words 1 and 0xFFFF, which read as this DWORD. Its
    // fields are laid out differently, so going on would compare the wrong bytes.
    ASSERT_NE(style, 0xFFFF0001u) << "plain template expected";
    // WS_POPUP, WS_CAPTION, WS_SYSMENU, DS_MODALFRAME and DS_SETFONT.
    EXPECT_EQ(style, 0x80C800C0u);
    EXPECT_EQ(t.Dword(), 0u); // extended style
    const WORD count = t.Word();
    // Each declarator is initialised before the next, so the four reads run in the template's
    // order. As arguments of one function call they would have no fixed order.
    const short x = t.Short(), y = t.Short(), cx = t.Short(), cy = t.Short();
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(cx, 187);
    EXPECT_EQ(cy, 102);
    EXPECT_EQ(t.SzOrOrd(), L""); // menu
    EXPECT_EQ(t.SzOrOrd(), L""); // class
    EXPECT_EQ(t.SzOrOrd(), L"About");
    // The point size and typeface are present because the style includes DS_SETFONT; without that
    // bit the controls would follow the title directly.
    EXPECT_EQ(t.Word(), 8);
    EXPECT_EQ(t.SzOrOrd(), L"MS Sans Serif");

    struct Control {
        DWORD style;
        short x, y, cx, cy;
        WORD id;
        const wchar_t* cls;
    } expected[] = {
        {0x50010001, 130, 81, 50, 14, IDOK, L"#128"},  // button
        {0x50020001, 25, 57, 78, 32, 0xFFFF, L"#130"}, // static
        {0x50000003, 55, 26, 18, 20, 0xFFFF, L"#130"}, // static
        {0x50000007, 7, 7, 115, 88, 0xFFFF, L"#128"},  // button
    };
    ASSERT_EQ(count, 4);
    std::wstring texts[4];
    for (int i = 0; i < 4; ++i) {
        // Each control starts on a DWORD boundary, but the strings before it can end on any word,
        // so the padding must be skipped first.
        t.AlignDword();
        const Control& c = expected[i];
        EXPECT_EQ(t.Dword(), c.style) << "control " << i;
        EXPECT_EQ(t.Dword(), 0u);
        EXPECT_EQ(t.Short(), c.x) << "control " << i;
        EXPECT_EQ(t.Short(), c.y) << "control " << i;
        EXPECT_EQ(t.Short(), c.cx) << "control " << i;
        EXPECT_EQ(t.Short(), c.cy) << "control " << i;
        EXPECT_EQ(t.Word(), c.id) << "control " << i;
        // A class by atom (0x80 button, 0x82 static) or by name: both make the same control.
        std::wstring cls = t.SzOrOrd();
        for (wchar_t& ch : cls)
            ch = towupper(ch);
        // Upper-casing makes the name match in any case and leaves a form such as "#128"
        // unchanged.
        if (cls == L"BUTTON")
            cls = L"#128";
        else if (cls == L"STATIC")
            cls = L"#130";
        EXPECT_EQ(cls, c.cls) << "control " << i;
        texts[i] = t.SzOrOrd();
        // A count other than zero would mean extra bytes here, which this loop does not skip, and
        // the next control would be misread.
        EXPECT_EQ(t.Word(), 0) << "no creation data";
    }
    // Comes before the text checks because reads past the end yield zeros, which would pass for
    // empty strings.
    ASSERT_FALSE(t.Overrun());
    EXPECT_EQ(texts[0], L"OK");
    // Three lines: the name and version, an empty line, a closing line.
    const std::wstring head = L"Quorvant Application v1.0\n\n";
    // The prefix supplies the first two line breaks; the next two checks require more text after
    // it and no further break, which makes exactly three lines.
    EXPECT_EQ(texts[1].compare(0, head.size(), head), 0) << Narrow(texts[1]);
    EXPECT_GT(texts[1].size(), head.size());
    EXPECT_EQ(texts[1].find(L'\n', head.size()), std::wstring::npos);
    EXPECT_EQ(texts[2], L"#128"); // the application icon
    EXPECT_EQ(texts[3], L"");
}

TEST_F(ProgramResources, VersionBlockNamesTheModule)
{
    const std::wstring path = ProgramPath();
    DWORD handle = 0;
    const DWORD cb = ::GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(cb, 0u);
    // The pointers VerQueryValueW returns below point into this block, so it has to live until the
    // last comparison.
    std::vector<BYTE> block(cb);
    ASSERT_TRUE(::GetFileVersionInfoW(path.c_str(), 0, cb, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT len = 0;
    ASSERT_TRUE(::VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &len));
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed->dwProductVersionLS, 0x00000001u);
    EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed->dwFileFlags, 0u);
    EXPECT_EQ(fixed->dwFileOS, 0x4u);

    WORD* translation = nullptr;
    ASSERT_TRUE(
        ::VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &len));
    // Four bytes are one pair of language and code page, so the block declares a single
    // translation and both indexes are valid.
    ASSERT_EQ(len, 4u);
    EXPECT_EQ(translation[0], 0x0409);
    EXPECT_EQ(translation[1], 1200);

    struct Row {
        const wchar_t* name;
        const wchar_t* value;
    } rows[] = {
        {L"FileDescription", L"Quorvant Module"}, {L"FileVersion", L"1, 0, 0, 1"},
        {L"InternalName", L"Quorvant"},           {L"OriginalFilename", L"Quorvant.exe"},
        {L"ProductName", L"Quorvant Module"},     {L"ProductVersion", L"1, 0, 0, 1"},
    };
    for (const Row& r : rows) {
        wchar_t* value = nullptr;
        // The string table's key is the translation pair in hexadecimal: language 0409, then code
        // page 1200, which is 04b0.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904b0\\") + r.name;
        ASSERT_TRUE(::VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &len))
            << Narrow(r.name);
        EXPECT_STREQ(value, r.value) << Narrow(r.name);
    }
}

TEST_F(ProgramResources, ManifestAsksForCommonControlsSix)
{
    // Type 24 is RT_MANIFEST, and 1 is the id under which Windows looks for a program's own
    // manifest.
    const std::vector<BYTE> raw = Raw(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1));
    ASSERT_FALSE(raw.empty());
    const std::string xml(raw.begin(), raw.end());
    // The attributes are searched for from here on, in any order. The last check uses the same
    // position: the first identity in the whole text must also be the first after this tag, so
    // none may precede it.
    const size_t dep = xml.find("<dependentAssembly>");
    ASSERT_NE(dep, std::string::npos);
    for (const char* attribute :
         {"name=\"Microsoft.Windows.Common-Controls\"", "version=\"6.0.0.0\"", "processorArchitecture=\"x86\"",
          "language=\"*\"", "type=\"win32\"", "publicKeyToken=\"6595b64144ccf1df\""})
        EXPECT_NE(xml.find(attribute, dep), std::string::npos) << attribute;
    // A dependency is all it says.
    EXPECT_EQ(xml.find("<assemblyIdentity"), xml.find("<assemblyIdentity", dep));
}
