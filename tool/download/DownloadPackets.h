// The KX905 download exchange on the wire: its constants and the layout of every packet.
//
// The tool always speaks first over the bulk OUT endpoint and, where an answer is expected, reads
// it at once from the bulk IN endpoint. Every multi-byte field is unsigned and little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- Constants of the exchange ----------------------------------------------------------------
inline constexpr uint16_t DL_PRODUCT_ID = 0x12;         // USB product id given to OpenDevice
inline constexpr uint32_t DL_TIMEOUT_MS = 5000;         // with every Write and Read
inline constexpr uint8_t DL_ACK = 0x77;                 // 'w': handshake request, accept byte
inline constexpr char DL_MAGIC[] = "KX905 Update ver:100";
inline constexpr size_t DL_MAGIC_LENGTH = sizeof DL_MAGIC - 1;  // no terminator on the wire
inline constexpr uint32_t DL_REPLY_SIZE = 64;           // bytes asked for the handshake reply
inline constexpr uint32_t DL_BLOCK_SIZE = 0x20000;      // reading, plain transfer, progress, stop
inline constexpr uint32_t DL_CHUNK_SIZE = 2048;         // one verified transfer; the stop packet
inline constexpr uint32_t DL_NOR_MIN_ADDRESS = 0x8000;  // lowest address sent with DL_CMD_NOR
inline constexpr uint8_t DL_CMD_NAND = 0x11;
inline constexpr uint8_t DL_CMD_NOR = 0x21;
inline constexpr uint8_t DL_CMD_SPI = 0x41;
inline constexpr uint8_t DL_CMD_FINAL = 0x13;
inline constexpr char DL_STOP_TEXT[] = "KX905_DOWNLOAD_STOP!";
inline constexpr size_t DL_STOP_TEXT_LENGTH = sizeof DL_STOP_TEXT - 1;

// ---- DL_HANDSHAKE (OUT) -------------------------------------------------------------------------
inline constexpr size_t DL_HANDSHAKE_REQUEST = 0;
inline constexpr uint32_t DL_HANDSHAKE_LENGTH = 1;

// ---- DL_HANDSHAKE_REPLY (IN): the magic, then bytes nobody looks at -----------------------------
inline constexpr size_t DL_HANDSHAKE_REPLY_MAGIC = 0;

// ---- DL_INFO (OUT) ------------------------------------------------------------------------------
inline constexpr size_t DL_INFO_COMMAND = 0;
inline constexpr size_t DL_INFO_CHANNEL = 1;
inline constexpr size_t DL_INFO_ADDR = 2;
inline constexpr size_t DL_INFO_SIZE = 6;
inline constexpr size_t DL_INFO_VERIFY = 10;
inline constexpr uint32_t DL_INFO_LENGTH = 11;

// ---- DL_INFO_REPLY (IN) -------------------------------------------------------------------------
inline constexpr size_t DL_INFO_REPLY_CODE = 0;  // meaning unknown to the tool
inline constexpr size_t DL_INFO_REPLY_ACK = 1;
inline constexpr uint32_t DL_INFO_REPLY_LENGTH = 2;

// ---- DL_VERIFY_STATUS (IN), after every verified chunk ------------------------------------------
inline constexpr size_t DL_STATUS_ACK = 0;
inline constexpr size_t DL_STATUS_ADDR = 1;
inline constexpr size_t DL_STATUS_WDATA = 5;
inline constexpr size_t DL_STATUS_RDATA = 6;
inline constexpr uint32_t DL_STATUS_LENGTH = 7;

// ---- DL_STOP_PACKET (OUT): the stop text, then zeros, as long as a chunk ------------------------
inline constexpr size_t DL_STOP_PACKET_TEXT = 0;
inline constexpr uint32_t DL_STOP_PACKET_LENGTH = DL_CHUNK_SIZE;

// ---- DL_FINAL (OUT) -----------------------------------------------------------------------------
inline constexpr size_t DL_FINAL_COMMAND = 0;
inline constexpr size_t DL_FINAL_FILLER = 1;  // three bytes of no meaning; we send zeros
inline constexpr size_t DL_FINAL_IMAGE_HEAD = 4;
inline constexpr size_t DL_FINAL_IMAGE_HEAD_LENGTH = 4;
inline constexpr uint32_t DL_FINAL_LENGTH = 8;

// Where the data goes. The dialog keeps one flag per flash type; they are tested NAND, NOR, SPI
// in that order and the command is 0 when none is set.
struct DownloadTarget {
    bool bNandFlash = false;
    bool bNorFlash = false;
    bool bSpiFlash = false;
    uint8_t byChannel = 0;  // SPI channel index, sent only with DL_CMD_SPI
};

// ---- Builders and readers. Each builder fills the start of pPacket and returns the length ------
uint32_t BuildHandshake(uint8_t* pPacket);
uint32_t BuildInfo(uint8_t* pPacket, const DownloadTarget& target, uint32_t dwAddress,
                   uint32_t dwSize, bool bVerify);
uint32_t BuildStopPacket(uint8_t* pPacket);  // DL_STOP_PACKET_LENGTH bytes
uint32_t BuildFinal(uint8_t* pPacket, const uint8_t (&imageHead)[DL_FINAL_IMAGE_HEAD_LENGTH]);

// A handshake reply of nMoved bytes matches when it holds the whole magic.
bool IsMagicReply(const uint8_t* pReply, uint32_t nMoved);
// The device took the request when the answer holds its ack byte and that byte is DL_ACK.
bool IsInfoAccepted(const uint8_t* pReply, uint32_t nMoved);

struct VerifyStatus {
    bool bOk = false;
    uint32_t dwAddress = 0;
    uint8_t byWritten = 0;
    uint8_t byRead = 0;
};
// The status of a verified chunk. Only its ack byte counts; the rest is read for a failure only.
VerifyStatus ReadVerifyStatus(const uint8_t* pStatus);
