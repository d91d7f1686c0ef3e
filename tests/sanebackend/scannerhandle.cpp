#include "scannerhandle.h"

#include <algorithm>
#include <cstring>

#include "faultactions.h"

namespace zemkotest {

ScannerHandle::ScannerHandle(const DeviceConfig& device, const PictureStore& pictures)
    : m_device(device), m_pictures(pictures), m_options(m_device, m_pictures.PageSize())
{
}

SANE_Status ScannerHandle::GetParameters(SANE_Parameters* parameters) const
{
    if (!parameters)
        return SANE_STATUS_INVAL;
    if (m_frame) {
        *parameters = m_frame->Parameters();
        return SANE_STATUS_GOOD;
    }
    const FrameRenderer estimate(m_pictures.Get(PictureSource{}), m_device.pictureDpi, m_options.Area(),
                                 m_options.Dpi(), m_options.Colour());
    *parameters = estimate.Parameters();
    return SANE_STATUS_GOOD;
}

SANE_Status ScannerHandle::Start()
{
    m_frame.reset();
    m_firedReadFaults.clear();
    m_cancelled = false;
    ++m_frameNumber;
    const SANE_Status status = ActOnFaults(m_device, Stage::Start, m_frameNumber, &m_cancelled);
    if (m_cancelled)
        return SANE_STATUS_CANCELLED;
    if (status != SANE_STATUS_GOOD)
        return status;
    const PictureSource* picture = NextPicture();
    if (!picture)
        return SANE_STATUS_NO_DOCS;
    m_frame = std::make_unique<FrameRenderer>(m_pictures.Get(*picture), m_device.pictureDpi, m_options.Area(),
                                              m_options.Dpi(), m_options.Colour());
    return SANE_STATUS_GOOD;
}

const PictureSource* ScannerHandle::NextPicture()
{
    const std::string& source = m_options.SourceName();
    if (source == "Flatbed")
        return &m_device.flatbed;
    if (m_nextSheet >= m_device.sheets.size()) {
        m_nextSheet = 0;
        return nullptr;
    }
    const PictureSource* picture = &m_device.sheets[m_nextSheet];
    m_nextSheet += m_device.duplex && source == "ADF" ? 2 : 1;
    return picture;
}

SANE_Status ScannerHandle::Read(SANE_Byte* data, SANE_Int maxLength, SANE_Int* length)
{
    if (length)
        *length = 0;
    if (!data || !length || maxLength <= 0)
        return SANE_STATUS_INVAL;
    if (m_cancelled) {
        m_frame.reset();
        return SANE_STATUS_CANCELLED;
    }
    if (!m_frame)
        return SANE_STATUS_EOF;
    const SANE_Status status = ActOnReadFaults();
    if (m_cancelled || status != SANE_STATUS_GOOD) {
        m_frame.reset();
        return m_cancelled ? SANE_STATUS_CANCELLED : status;
    }
    const size_t copied = m_frame->Read(data, BytesBeforeNextFault(static_cast<size_t>(maxLength)));
    if (copied == 0) {
        m_frame.reset();
        return SANE_STATUS_EOF;
    }
    *length = static_cast<SANE_Int>(copied);
    return SANE_STATUS_GOOD;
}

SANE_Status ScannerHandle::ActOnReadFaults()
{
    for (const Fault& fault : m_device.faults) {
        const bool due = fault.stage == Stage::Read && (fault.frame == 0 || fault.frame == m_frameNumber) &&
                         static_cast<size_t>(fault.afterBytes) <= m_frame->Delivered();
        if (!due || !m_firedReadFaults.insert(&fault).second)
            continue;
        if (fault.kind == Fault::Kind::Hang)
            Hang(fault, &m_cancelled);
        else if (fault.kind == Fault::Kind::Crash)
            Crash();
        else
            return fault.status;
    }
    return SANE_STATUS_GOOD;
}

size_t ScannerHandle::BytesBeforeNextFault(size_t wanted) const
{
    for (const Fault& fault : m_device.faults) {
        const size_t after = static_cast<size_t>(fault.afterBytes);
        if (fault.stage == Stage::Read && (fault.frame == 0 || fault.frame == m_frameNumber) &&
            after > m_frame->Delivered())
            wanted = std::min(wanted, after - m_frame->Delivered());
    }
    return wanted;
}

} // namespace zemkotest
