// Identifiers of the program's resources and of the main dialog's controls. The controls'
// values are their window ids.
#pragma once

enum : int {
    // The program's three resources: the icon and the banner are built in as byte arrays
    // (Resources.cpp), the template is a table (DialogTemplate.cpp), and these numbers name
    // them in comments only.
    IDR_MAINFRAME = 146,     // the application icon
    IDD_KX905_DIALOG = 102,  // the main dialog's template
    IDB_BANNER = 140,        // the banner on top of every page

    IDC_STATIC = -1,

    IDC_DOWNLOAD_PATH = 1003,
    IDC_DOWNLOAD_OPEN = 1004,
    IDC_DOWNLOAD = 1005,
    IDC_NOR_FLASH = 1006,
    IDC_NAND_FLASH = 1007,
    IDC_SPI_FLASH = 1008,
    IDC_CHANNEL = 1010,
    IDC_STOP = 1011,
    IDC_ADDRESS_LABEL = 1012,
    IDC_DOWNLOAD_ADDRESS = 1013,
    IDC_DOWNLOAD_LOG = 1014,
    IDC_PROGRESS_LABEL = 1015,
    IDC_TIME_LABEL = 1016,
    IDC_PROGRESS = 1017,
    IDC_ADPCM_LIST = 1020,
    IDC_ADPCM_ADD = 1021,
    IDC_ADPCM_REMOVE = 1022,
    IDC_CONVERT = 1023,
    IDC_AUTO_MOVE_TO_FILESYSTEM = 1024,
    IDC_ADPCM_LOG = 1025,
    IDC_ADPCM = 1026,
    IDC_FILESYSTEM_LIST = 1040,
    IDC_FILESYSTEM_ADD = 1041,
    IDC_FILESYSTEM_REMOVE = 1042,
    IDC_CREATE = 1043,
    IDC_AUTO_MOVE = 1044,
    IDC_IMAGE_OPEN = 1045,
    IDC_OFFSET_LABEL = 1046,
    IDC_FILE_LABEL = 1047,
    IDC_IMAGE_OFFSET = 1048,
    IDC_IMAGE_PATH = 1049,
    IDC_FILESYSTEM_LOG = 1050,
    IDC_RECORD_PATH = 1060,
    IDC_RECORD_OPEN = 1061,
    IDC_UPLOAD_NOR_FLASH = 1062,
    IDC_UPLOAD_NAND_FLASH = 1063,
    IDC_UPLOAD_SPI_FLASH = 1064,
    IDC_UPLOAD_DEVICE = 1065,
    IDC_UPLOAD_CHANNEL = 1066,
    IDC_UPLOAD = 1067,
    IDC_UPLOAD_LOG = 1068,
    IDC_UPLOAD_START = 1072,
    IDC_START_ADDRESS_LABEL = 1073,
    IDC_UPLOAD_END = 1074,
    IDC_END_ADDRESS_LABEL = 1075,
    IDC_UPLOAD_CHANNEL_LABEL = 1130,
    IDC_UPLOAD_DEVICE_LABEL = 1131,
    IDC_CHANNEL_LABEL = 1132,
    IDC_UPLOAD_VERIFY = 1136,
    IDC_VERIFY = 1137,
    IDC_TAB = 1150,
};
