/*
 * Fills outgoing packets at the offsets that DownloadPackets.h lays down and reads the device's
 * answers. Each builder writes only the start of the caller's buffer and returns how many bytes to
 * send. The handshake and request checks look at the received count before they read a byte.
 */
#include "download/DownloadPackets.h"

#include "common/LittleEndian.h"

#include <cstring>

uint32_t BuildHandshake(uint8_t* pPacket)
{
    pPacket[DL_HANDSHAKE_REQUEST] = DL_ACK;
    return DL_HANDSHAKE_LENGTH;
}

// The first set flag wins. NOR and SPI both set give DL_CMD_NOR, and a channel byte of 0 goes with
// it. No flag set gives command 0.
static uint8_t InfoCommand(const DownloadTarget& target)
{
    if (target.bNandFlash) {
        return DL_CMD_NAND;
    }
    if (target.bNorFlash) {
        return DL_CMD_NOR;
    }
    if (target.bSpiFlash) {
        return DL_CMD_SPI;
    }
    return 0;
}

uint32_t BuildInfo(uint8_t* pPacket, const DownloadTarget& target, uint32_t dwAddress,
                   uint32_t dwSize, bool bVerify)
{
    const uint8_t byCommand = InfoCommand(target);
    pPacket[DL_INFO_COMMAND] = byCommand;
    pPacket[DL_INFO_CHANNEL] = (byCommand == DL_CMD_SPI) ? target.byChannel : 0;
    // Written little-endian, so address 0x8000 goes out as the bytes 00 80 00 00.
    PutLe32(pPacket + DL_INFO_ADDR, dwAddress);
    PutLe32(pPacket + DL_INFO_SIZE, dwSize);
    pPacket[DL_INFO_VERIFY] = bVerify ? 1 : 0;
    return DL_INFO_LENGTH;
}

uint32_t BuildStopPacket(uint8_t* pPacket)
{
    // The stop text is shorter than the packet, so zeros fill the rest of its
    // DL_STOP_PACKET_LENGTH bytes.
    std::memset(pPacket, 0, DL_STOP_PACKET_LENGTH);
    std::memcpy(pPacket + DL_STOP_PACKET_TEXT, DL_STOP_TEXT, DL_STOP_TEXT_LENGTH);
    return DL_STOP_PACKET_LENGTH;
}

uint32_t BuildFinal(uint8_t* pPacket, const uint8_t (&imageHead)[DL_FINAL_IMAGE_HEAD_LENGTH])
{
    // The filler carries no meaning; zeros rather than whatever the last answer left behind.
    std::memset(pPacket, 0, DL_FINAL_LENGTH);
    pPacket[DL_FINAL_COMMAND] = DL_CMD_FINAL;
    std::memcpy(pPacket + DL_FINAL_IMAGE_HEAD, imageHead, DL_FINAL_IMAGE_HEAD_LENGTH);
    return DL_FINAL_LENGTH;
}

bool IsMagicReply(const uint8_t* pReply, uint32_t nMoved)
{
    return nMoved >= DL_MAGIC_LENGTH &&
           std::memcmp(pReply + DL_HANDSHAKE_REPLY_MAGIC, DL_MAGIC, DL_MAGIC_LENGTH) == 0;
}

bool IsInfoAccepted(const uint8_t* pReply, uint32_t nMoved)
{
    // The ack sits at index 1, behind a code byte. At least two bytes must have come, or the
    // answer is refused.
    return nMoved > DL_INFO_REPLY_ACK && pReply[DL_INFO_REPLY_ACK] == DL_ACK;
}

VerifyStatus ReadVerifyStatus(const uint8_t* pStatus)
{
    VerifyStatus status;
    status.bOk = pStatus[DL_STATUS_ACK] == DL_ACK;
    // The address and both data bytes are read only for a failed chunk; a good status leaves them
    // 0.
    if (!status.bOk) {
        status.dwAddress = GetLe32(pStatus + DL_STATUS_ADDR);
        status.byWritten = pStatus[DL_STATUS_WDATA];
        status.byRead = pStatus[DL_STATUS_RDATA];
    }
    return status;
}
