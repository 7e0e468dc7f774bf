/*
 * Holds the main dialog's control rows as one constant table and hands it out with its row count.
 * Each row gives a control's id, its kind, its caption, its place and size in dialog units, and
 * its style bits. The rows stand in template order, which is also the tab order. Rows may share a
 * place, as the Download and Stop buttons do; the download view shows only one of the two at a
 * time.
 */
#include "app/DialogTemplate.h"

#include "app/ResourceIds.h"

namespace {

using K = DlgItemKind;

// Each page's three flash-type buttons form one group of radio buttons, opened by the first of
// them in template order. GTK cannot clear a radio button that stands alone in its group, and
// the flash-type handlers clear the other two buttons of a page by the data exchange.
const DlgItemTemplate kItems[] = {
    {IDC_PROGRESS, K::Progress, "", 7, 262, 166, 13, DIS_NONE},
    {IDC_PROGRESS_LABEL, K::Label, "/", 7, 249, 85, 10, DIS_NONE},
    {IDC_TIME_LABEL, K::Label, ":", 137, 248, 36, 10, DIS_RIGHT},
    {IDC_STATIC, K::Picture, "", 7, 7, 167, 34, DIS_NONE},
    {IDC_DOWNLOAD_PATH, K::Edit, "", 18, 73, 104, 13, DIS_NONE},
    {IDC_DOWNLOAD_OPEN, K::PushButton, "Open", 126, 72, 33, 14, DIS_NONE},
    {IDC_SPI_FLASH, K::Radio, "SPI Flash", 18, 124, 52, 10, DIS_RADIO_GROUP},
    {IDC_DOWNLOAD_LOG, K::LogPane, "", 14, 179, 151, 55, DIS_NONE},
    {IDC_DOWNLOAD, K::PushButton, "Download", 119, 95, 40, 35, DIS_NONE},
    {IDC_ADDRESS_LABEL, K::Label, "Address", 19, 159, 34, 9, DIS_CENTRE},
    {IDC_DOWNLOAD_ADDRESS, K::AddressField, "", 58, 158, 63, 14, DIS_NONE},
    {IDC_NOR_FLASH, K::Radio, "Internal NOR Flash", 18, 97, 73, 10, DIS_NONE},
    {IDC_NAND_FLASH, K::Radio, "NAND Flash", 18, 111, 53, 10, DIS_NONE},
    {IDC_CHANNEL, K::ChannelList, "", 44, 139, 32, 41, DIS_NONE},
    {IDC_CHANNEL_LABEL, K::Label, "CH", 28, 140, 14, 10, DIS_NONE},
    {IDC_VERIFY, K::Check, "Verify", 127, 159, 31, 10, DIS_NONE},
    {IDC_RECORD_PATH, K::Edit, "", 18, 73, 104, 13, DIS_NONE},
    {IDC_RECORD_OPEN, K::PushButton, "Open", 126, 72, 33, 14, DIS_NONE},
    {IDC_UPLOAD_SPI_FLASH, K::Radio, "SPI Flash", 18, 124, 52, 10, DIS_RADIO_GROUP},
    {IDC_UPLOAD_LOG, K::LogPane, "", 14, 188, 151, 46, DIS_NONE},
    {IDC_UPLOAD, K::PushButton, "Upload", 119, 95, 40, 35, DIS_NONE},
    {IDC_UPLOAD_START, K::AddressField, "", 19, 168, 49, 14, DIS_NONE},
    {IDC_END_ADDRESS_LABEL, K::Label, "End Address", 73, 155, 48, 9, DIS_NONE},
    {IDC_UPLOAD_END, K::AddressField, "", 73, 168, 48, 14, DIS_NONE},
    {IDC_UPLOAD_NOR_FLASH, K::Radio, "Internal NOR Flash", 18, 97, 73, 10, DIS_NONE},
    {IDC_UPLOAD_NAND_FLASH, K::Radio, "NAND Flash", 18, 111, 53, 10, DIS_NONE},
    {IDC_UPLOAD_DEVICE, K::DeviceList, "", 111, 138, 47, 43, DIS_NONE},
    {IDC_UPLOAD_CHANNEL, K::ChannelList, "", 44, 138, 32, 42, DIS_NONE},
    {IDC_START_ADDRESS_LABEL, K::Label, "Start Address", 19, 155, 49, 9, DIS_NONE},
    {IDC_UPLOAD_CHANNEL_LABEL, K::Label, "CH", 28, 139, 14, 10, DIS_NONE},
    {IDC_UPLOAD_DEVICE_LABEL, K::Label, "Device", 83, 139, 25, 10, DIS_NONE},
    {IDC_UPLOAD_VERIFY, K::Check, "Verify", 126, 170, 31, 10, DIS_NONE},
    {IDC_ADPCM_LOG, K::LogPane, "", 14, 184, 151, 50, DIS_NONE},
    {IDC_ADPCM_LIST, K::FileList, "", 19, 73, 141, 70, DIS_NONE},
    {IDC_ADPCM_ADD, K::PushButton, "Add", 19, 161, 37, 16, DIS_NONE},
    {IDC_ADPCM_REMOVE, K::PushButton, "Remove", 73, 161, 37, 16, DIS_NONE},
    {IDC_CONVERT, K::PushButton, "Convert", 123, 161, 37, 16, DIS_NONE},
    {IDC_AUTO_MOVE_TO_FILESYSTEM, K::Check, "Auto Move To FileSystem", 64, 147, 96, 8, DIS_NONE},
    {IDC_ADPCM, K::Check, "ADPCM", 19, 147, 43, 8, DIS_NONE},
    {IDC_FILESYSTEM_LOG, K::LogPane, "", 14, 184, 151, 50, DIS_NONE},
    {IDC_FILESYSTEM_LIST, K::FileList, "", 19, 73, 141, 56, DIS_NONE},
    {IDC_FILESYSTEM_ADD, K::PushButton, "Add", 19, 163, 37, 16, DIS_NONE},
    {IDC_FILESYSTEM_REMOVE, K::PushButton, "Remove", 73, 163, 37, 16, DIS_NONE},
    {IDC_CREATE, K::PushButton, "Create", 123, 163, 37, 16, DIS_NONE},
    {IDC_OFFSET_LABEL, K::Label, "Offset", 19, 134, 21, 11, DIS_CENTRE},
    {IDC_IMAGE_OFFSET, K::AddressField, "", 43, 133, 67, 12, DIS_NONE},
    {IDC_IMAGE_PATH, K::Edit, "", 43, 147, 78, 12, DIS_NONE},
    {IDC_IMAGE_OPEN, K::PushButton, "Open", 127, 146, 33, 13, DIS_NONE},
    {IDC_FILE_LABEL, K::Label, "File", 19, 147, 20, 11, DIS_CENTRE},
    {IDC_AUTO_MOVE, K::Check, "Auto Move", 112, 135, 48, 8, DIS_NONE},
    {IDC_TAB, K::Tab, "", 7, 47, 166, 196, DIS_NONE},
    {IDC_STOP, K::PushButton, "Stop", 119, 95, 40, 35, DIS_NONE},
};

}  // namespace

// Writes the row count into nCount and returns the first row. The table has static storage, so the
// pointer stays valid for the whole program, and only rows 0 through nCount minus one may be read.
const DlgItemTemplate* Kx905DialogItems(size_t& nCount)
{
    // The count follows the table at compile time: with the 52 rows here, the array's size is 52
    // times one row's size, so nCount becomes 52. Adding or removing a row changes it with no
    // other edit.
    nCount = sizeof kItems / sizeof kItems[0];
    // The array decays to a pointer to its first row, so callers read the const rows in place and
    // cannot change them.
    return kItems;
}
