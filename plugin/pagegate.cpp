/*
 * Reads the page's origin and checks it against the configured list on the first question, then
 * answers from the stored verdict, so a later change of the settings does not reach a living
 * instance.
 */
#include "pagegate.h"

#include "originpolicy.h"
#include "pageorigin.h"
#include "zemkologger.h"

CPageGate::CPageGate(NPP npp) : m_npp(npp), m_access(Access::Unknown)
{
}

bool CPageGate::Allows()
{
    if (m_access == Access::Unknown) {
        QString origin = CPageOrigin::Read(m_npp);
        bool allowed = COriginPolicy::IsAllowed(origin, COriginPolicy::Configured());
        m_access = allowed ? Access::Allowed : Access::Refused;
        if (!allowed)
            zmkLog(LogFailedStep, "Page origin \"%s\" is not allowed: its calls are refused",
                   origin.isEmpty() ? "unknown" : origin.toUtf8().constData());
    }
    return m_access == Access::Allowed;
}
