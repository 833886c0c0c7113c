/*
 * Holds the dialog's layout as three constant tables and hands them out as spans: the groups,
 * indexed by ControlGroupIndex; the controls, in the order the dialog makes them; and the entries
 * of each drop-down, matched to its control by id. The dialog's builder reads the controls once,
 * makes each group's grid when that group's first control comes, and turns controls that share a
 * group, row and column into one line. Nothing here changes at run time, so the spans stay valid
 * for the whole run.
 */
#include "app/dialog/ControlTable.h"

#include "app/StartChecks.h"
#include "app/dialog/TomeletDlg.h"

namespace {

using K = ControlKind;
// The titled left-side groups space controls side by side by the same margin the dialog keeps
// inside its frames.
constexpr int kMargin = CTomeletDlg::kGroupMargin;

// Indexed by ControlGroupIndex, so the rows must keep the enum's order, and each side stacks its
// groups in this order. On the left every stretch is 0, so the builder adds a stretch below them
// and they stay at the top; on the right the page list's group, with stretch 1, takes all the free
// height and pushes encryption, Start and the status line to the bottom.
const SControlGroup kGroups[kGroupCount] = {
    {u"ZBK로 묶기", false, 0, kMargin},
    {u"이미지 변환", false, 0, kMargin},
    {u"파일 정보", false, 0, kMargin},
    {nullptr, false, 0, CTomeletDlg::kGroupSpacing},  // the home page
    {u"목록 관리", true, 1, CTomeletDlg::kRowSpacing},
    {nullptr, true, 0, CTomeletDlg::kGroupSpacing},  // encryption, Start, status line
};

// Load and Save lead the direction's row, the filter follows the size box, and the date
// and the genre share a row: the order stays, and the frame fits a small screen.
const SControlEntry kControls[] = {
    // group, row, column, kind, id, text, columns, fit, rows
    {kGroupBind, 0, 0, K::Static, 0, u"대상 폴더:"},
    {kGroupBind, 0, 1, K::Edit, IDC_DEST_FOLDER, nullptr},
    {kGroupBind, 0, 2, K::Button, IDC_BROWSE_DEST, u"설정"},
    {kGroupBind, 0, 3, K::Button, IDC_OPEN_DEST, u"열기"},
    {kGroupBind, 1, 0, K::Check, IDC_ARCHIVE, u"ZBK로 묶기-파일명:"},
    {kGroupBind, 1, 1, K::Edit, IDC_DEST_FILE, nullptr, 3},
    {kGroupBind, 2, 0, K::Check, IDC_TITLE_PAGE, u"첫 페이지 이미지:"},
    {kGroupBind, 2, 1, K::Edit, IDC_TITLE_PAGE_PATH, nullptr, 2},
    {kGroupBind, 2, 3, K::Button, IDC_TITLE_PAGE_BROWSE, u"설정"},
    {kGroupBind, 3, 0, K::Check, IDC_LAST_PAGE, u"끝 페이지 이미지:"},
    {kGroupBind, 3, 1, K::Edit, IDC_LAST_PAGE_PATH, nullptr, 2},
    {kGroupBind, 3, 3, K::Button, IDC_LAST_PAGE_BROWSE, u"설정"},
    {kGroupBind, 4, 0, K::Static, 0, u"(첫/끝 페이지 이미지를 지정하면 ZBK파일의 맨 앞/뒤에 자동으로 삽입됩니다.)", 4},

    {kGroupConvert, 0, 0, K::Static, 0, u"이미지 변환:"},
    {kGroupConvert, 0, 1, K::Combo, IDC_CONVERT, nullptr, 2},
    {kGroupConvert, 1, 0, K::Static, 0, u"JpegXR 화질:"},
    {kGroupConvert, 1, 1, K::Digits, IDC_QUALITY_HDP, nullptr},
    {kGroupConvert, 1, 2, K::Static, 0, u"(1:최고화질~100:최저화질, 40 적당히 고화질, 50 중화질)", 1, kFitWide},
    {kGroupConvert, 2, 0, K::Static, 0, u"Jpeg 화질:"},
    {kGroupConvert, 2, 1, K::Digits, IDC_QUALITY_JPG, nullptr},
    {kGroupConvert, 2, 2, K::Static, 0, u"(1:최저화질~100:최고화질, 80 적당한 고화질)", 1, kFitWide},
    {kGroupConvert, 3, 0, K::Check, IDC_RESIZE, u"크기 변환:"},
    {kGroupConvert, 3, 1, K::Digits, IDC_RESIZE_W, nullptr, 2},
    {kGroupConvert, 3, 1, K::Static, 0, u"x", 2},
    {kGroupConvert, 3, 1, K::Digits, IDC_RESIZE_H, nullptr, 2},
    {kGroupConvert, 3, 1, K::Button, IDC_SIZE_PRESETS, u"▼", 2, kFitNarrow},
    {kGroupConvert, 3, 1, K::Static, 0, u"크기 변환 방법:", 2, kFitGap},
    {kGroupConvert, 3, 1, K::Combo, IDC_RESIZE_FILTER, nullptr, 2, kFitWide},

    {kGroupInfo, 0, 0, K::Button, IDC_LOAD_INI, u"Load", 4},
    {kGroupInfo, 0, 0, K::Button, IDC_SAVE_INI, u"Save", 4},
    {kGroupInfo, 0, 0, K::Static, 0, u"제본 방식:", 4, kFitGap},
    {kGroupInfo, 0, 0, K::Combo, IDC_DIRECTION, nullptr, 4, kFitWide},
    {kGroupInfo, 1, 0, K::Static, 0, u"제목:"},
    {kGroupInfo, 1, 1, K::Edit, IDC_INFO_TITLE, nullptr, 3},
    {kGroupInfo, 2, 0, K::Static, 0, u"ISBN:"},
    {kGroupInfo, 2, 1, K::Edit, IDC_INFO_ISBN, nullptr, 3},
    {kGroupInfo, 3, 0, K::Static, 0, u"작가 이름:"},
    {kGroupInfo, 3, 1, K::Edit, IDC_INFO_WRITER, nullptr, 3},
    {kGroupInfo, 4, 0, K::Static, 0, u"출판사:"},
    {kGroupInfo, 4, 1, K::Edit, IDC_INFO_PUBLISHER, nullptr, 3},
    {kGroupInfo, 5, 0, K::Static, 0, u"출판일:"},
    {kGroupInfo, 5, 1, K::Edit, IDC_INFO_DATE, nullptr},
    {kGroupInfo, 5, 2, K::Static, 0, u"장르:"},
    {kGroupInfo, 5, 3, K::Edit, IDC_INFO_GENRE, nullptr},
    {kGroupInfo, 0, 4, K::Button, IDC_CLEAR_BOOK_FIELDS, u"C", 1, kFitNarrow | kFitTall, 6},
    {kGroupInfo, 6, 0, K::Static, 0, u"저작권 정보:"},
    {kGroupInfo, 6, 1, K::Edit, IDC_INFO_COPYRIGHT, nullptr, 3},
    {kGroupInfo, 7, 0, K::Static, 0, u"관련 링크(홈페이지):"},
    {kGroupInfo, 7, 1, K::Edit, IDC_INFO_LINK, nullptr, 3},
    {kGroupInfo, 8, 0, K::Static, 0, u"ZBK 변환 작업자:"},
    {kGroupInfo, 8, 1, K::Edit, IDC_INFO_MAKER, nullptr, 3},
    {kGroupInfo, 9, 0, K::Static, 0, u"작업자 코멘트:"},
    {kGroupInfo, 9, 1, K::Edit, IDC_INFO_COMMENT, nullptr, 3},
    {kGroupInfo, 6, 4, K::Button, IDC_CLEAR_EXTRA_FIELDS, u"C", 1, kFitNarrow | kFitTall, 4},

    {kGroupHome, 0, 0, K::Button, IDC_HOME_PAGE, u"프로그램 홈페이지 열기"},

    {kGroupList, 0, 0, K::Button, IDC_ADD_FILES, u"파일 추가"},
    {kGroupList, 0, 0, K::Button, IDC_CLEAR_LIST, u"전부 삭제"},
    {kGroupList, 0, 0, K::Button, IDC_DELETE_SELECTED, u"선택목록 삭제"},
    {kGroupList, 1, 0, K::Check, IDC_AUTO_FILE_NAME, u"폴더를 드래그&&드롭할 경우 \"파일명\" 에 자동으로 폴더명이 입력"},
    {kGroupList, 2, 0, K::Check, IDC_AUTO_FOLDER,
     u"드래그&&드롭으로 파일을 추가할때 \"대상 폴더\"를 원본폴더와 같은 위치로 입력"},
    {kGroupList, 3, 0, K::Check, IDC_CLEAR_ON_DROP, u"드래그&&드롭으로 파일을 추가할때 기존 파일 목록 삭제"},
    {kGroupList, 4, 0, K::Static, 0, u"※ ZIP파일의 압축을 풀지 않고 드래그&드롭으로 추가 가능합니다."},
    {kGroupList, 5, 0, K::List, IDC_PAGE_LIST, nullptr},

    {kGroupRun, 0, 0, K::Check, IDC_ENCRYPT, u"파일을 암호화 시켜 Lumo로 볼 수만 있고 원본 추출이 불가능하게 만들기", 1,
     kFitWide},
    {kGroupRun, 0, 0, K::Button, IDC_START_STOP, tomelet::kCaptionStart, 1, kFitLarge},
    {kGroupRun, 1, 0, K::Status, IDC_STATUS, nullptr},
};

// MakeControl adds a combo's entries in this order, and the settings keep the chosen index:
// picking the third conversion entry stores 2. A combo whose id is not listed here gets no
// entries.
const SComboItems kCombos[] = {
    {IDC_CONVERT, {u"변환 안함", u"JPEG XR(HD Phot)로 변환", u"JPEG으로 변환"}},
    {IDC_RESIZE_FILTER, {u"Bilinear - 빠름, 저품질", u"Bicubic - 느림, 고품질", u"Lanczos - 느림, 고품질"}},
    {IDC_DIRECTION, {u"지정 안함", u"왼쪽->오른쪽", u"왼쪽<-오른쪽"}},
};

}  // namespace

// The spans cover whole arrays, so ControlGroups() has exactly kGroupCount entries and
// ControlEntries() keeps the table's order, which is also the tab order.
std::span<const SControlGroup> ControlGroups() { return kGroups; }
std::span<const SControlEntry> ControlEntries() { return kControls; }
// MakeControl scans this list for every combo it makes; each id appears once, so each combo gets
// one set of three entries.
std::span<const SComboItems> ComboItems() { return kCombos; }
