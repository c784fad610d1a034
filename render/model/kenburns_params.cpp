/*
 * Turns a picture's pan and zoom into six numbers, start and end x, y and zoom, and writes them as
 * float parameters of a filter. CKenBurnsParams keeps fixed numbers and stores them in XML,
 * limiting them when they are read back. CKenBurnsRandomParams keeps only amplitudes: each write
 * draws a 32-bit number, which motionForDraw maps to one of seventeen patterns. Both end in
 * addKenBurnsFloatParameters, so names and order are the same for both.
 */
#include "render/model/kenburns_params.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include <wx/xml/xml.h>

#include "framework/core/error/error.h"
#include "framework/core/text/checked_number.h"
#include "framework/core/text/wx_string.h"
#include "framework/core/toolkit/wx_util.h"
#include "framework/core/util/random.h"
#include "render/description/track_items.h"
#include "render/model/host.h"

namespace med {

namespace {

// The order is shared: writeXml, readXml and addKenBurnsFloatParameters pair these names with
// values by index, and kenBurnsStoredValue takes 2 and 5 for the zooms.
const char* const kKenBurnsFieldNames[] = {"startx", "starty", "startz", "endx", "endy", "endz"};

std::atomic<CKenBurnsRandomParams::DrawSource> g_kenBurnsDrawSource{nullptr};

// Single precision, as the amplitudes are stored.
double kenBurnsSpan(double amplitude)
{
    // Twice the amplitude, at most 0.5: 0.05 gives about 0.1, while 0.3 gives 0.5 and not 0.6.
    const double twice = 2 * amplitude;
    return static_cast<double>(static_cast<float>(0.5 < twice ? 0.5 : twice));
}

// A stored value brought into what a view of the frame can be (the thumbnails make a canvas of the view's size):
// offsets at most ten frames from the centre, and a view between a tenth of the frame and ten frames wide
// (width W (1 - z / 0.55)). The dialog itself makes views within the frame and at least a fifth of it.
constexpr double kKenBurnsMaxOffset = 10.0;
// At 0.495 the width is W (1 - 0.9), a tenth of the frame; at -4.95 it is W (1 + 9), ten frames.
constexpr double kKenBurnsMaxZoom = 0.55 * 0.9;
constexpr double kKenBurnsMinZoom = -0.55 * 9.0;

double kenBurnsStoredValue(int field, double value)
{
    value = peru::number_rule::extent(value, 0);
    // A zoom that is 0.6 at this clamp becomes 0.495; an offset that is 25 at the one below
    // becomes 10.
    if (field == 2 || field == 5)
        return std::clamp(value, kKenBurnsMinZoom, kKenBurnsMaxZoom);
    return std::clamp(value, -kKenBurnsMaxOffset, kKenBurnsMaxOffset);
}

} // namespace

peru::P<CKenBurnsParams> CKenBurnsParams::create(std::int32_t type)
{
    return peru::adoptPtr(new CKenBurnsParams(type));
}

void CKenBurnsParams::setStart(double x, double y, double z)
{
    m_startx = x;
    m_starty = y;
    m_startz = z;
}

void CKenBurnsParams::setEnd(double x, double y, double z)
{
    m_endx = x;
    m_endy = y;
    m_endz = z;
}

void CKenBurnsParams::writeXml(wxXmlNode* node) const
{
    // The type is not among the values written, so reading them back cannot restore it.
    const double values[] = {m_startx, m_starty, m_startz, m_endx, m_endy, m_endz};
    for (int i = 0; i < 6; ++i) {
        auto* child = new wxXmlNode(wxXML_ELEMENT_NODE, "float");
        child->AddAttribute("name", kKenBurnsFieldNames[i]);
        child->AddAttribute("value", wxutil::formatDouble(values[i]));
        wxutil::appendChild(node, child);
    }
}

void CKenBurnsParams::readXml(const wxXmlNode* node)
{
    double* fields[] = {&m_startx, &m_starty, &m_startz, &m_endx, &m_endy, &m_endz};
    // Cleared first, so that nothing of an earlier motion stays when an entry is missing or the
    // node is null.
    for (double* field : fields)
        *field = 0;
    for (const wxXmlNode* child = node ? node->GetChildren() : nullptr; child; child = child->GetNext()) {
        if (child->GetType() != wxXML_ELEMENT_NODE || child->GetName() != "float")
            continue;
        const wxString name = child->GetAttribute("name", wxString());
        // When a name occurs twice the later entry wins, even if its value is no number and gives
        // 0.
        for (int i = 0; i < 6; ++i) {
            if (name != kKenBurnsFieldNames[i])
                continue;
            // A value that is no number counts as missing, so one bad entry loses no other.
            try {
                *fields[i] = kenBurnsStoredValue(i, wxutil::getDoubleAttribute(child, "value", 0));
            } catch (const peru::CParseError&) {
                *fields[i] = 0;
            }
        }
    }
    m_type = 4;
}

void addKenBurnsFloatParameters(kestrel::infilexml::CFilter& filter, double startX, double startY, double startZ,
                                double endX, double endY, double endZ)
{
    const double values[] = {startX, startY, startZ, endX, endY, endZ};
    for (int i = 0; i < 6; ++i)
        filter.addFloatParameter(peru::String(kKenBurnsFieldNames[i]), values[i]);
}

void CKenBurnsParams::addToInfileParams(kestrel::infilexml::CFilter& filter)
{
    addKenBurnsFloatParameters(filter, m_startx, m_starty, m_startz, m_endx, m_endy, m_endz);
}

CKenBurnsRandomParams::CKenBurnsRandomParams()
    : m_ax(static_cast<double>(0.05f)), m_ay(static_cast<double>(0.05f)), m_az(static_cast<double>(0.075f))
{
}

peru::P<CKenBurnsRandomParams> CKenBurnsRandomParams::create()
{
    return peru::adoptPtr(new CKenBurnsRandomParams);
}

void CKenBurnsRandomParams::setDrawSource(DrawSource source) noexcept
{
    g_kenBurnsDrawSource = source;
}

void CKenBurnsRandomParams::motionForDraw(std::uint32_t u, double& startX, double& startY, double& startZ,
                                          double& endX, double& endY, double& endZ) const
{
    startX = startY = startZ = endX = endY = endZ = 0;
    const double X = kenBurnsSpan(m_ax);
    const double Y = kenBurnsSpan(m_ay);
    const double Z = kenBurnsSpan(m_az);
    const double r = static_cast<double>(u) * (1.0 / 4294967296.0);
    // r is below 1, so the product lies above -17 and truncation gives 0 to -16, negated to row 0
    // to 16. For u = 2147483648, r is 0.5, -8.5 becomes -8 and row 8 is taken: with the default
    // amplitudes the start is about (0.1, -0.1, 0.15) and the end all zero.
    const int row = -static_cast<int>(std::trunc(-17 * r));
    // Rows 1-8 start zoomed and end on the whole picture, rows 9-16 the reverse; row 0 pans and zooms.
    struct Row
    {
        signed char sx, sy, sz, ex, ey, ez;
    };
    static const Row kRows[17] = {
        {-1, 1, 0, 0, 0, 1},  {0, 1, 1, 0, 0, 0},   {1, 1, 1, 0, 0, 0},  {-1, 0, 1, 0, 0, 0}, {0, 0, 1, 0, 0, 0},
        {1, 0, 1, 0, 0, 0},   {-1, -1, 1, 0, 0, 0}, {0, -1, 1, 0, 0, 0}, {1, -1, 1, 0, 0, 0}, {0, 0, 0, 1, -1, 1},
        {0, 0, 0, 0, -1, 1},  {0, 0, 0, -1, -1, 1}, {0, 0, 0, 1, 0, 1},  {0, 0, 0, 0, 0, 1},  {0, 0, 0, -1, 0, 1},
        {0, 0, 0, 1, 1, 1},   {0, 0, 0, 0, 1, 1}};
    const Row& pick = kRows[std::clamp(row, 0, 16)];
    startX = pick.sx * X;
    startY = pick.sy * Y;
    startZ = pick.sz * Z;
    endX = pick.ex * X;
    endY = pick.ey * Y;
    endZ = pick.ez * Z;
}

void CKenBurnsRandomParams::drawRandomMotion(double& startX, double& startY, double& startZ, double& endX,
                                             double& endY, double& endZ) const
{
    // Zeroed before the draw, so the early return below leaves no motion at all.
    startX = startY = startZ = endX = endY = endZ = 0;
    std::uint32_t u = 0;
    // Loaded once into a local, so a reset to null between the test and the call has no effect on
    // this draw. A source that is set is used without asking the host.
    if (const DrawSource source = g_kenBurnsDrawSource.load()) {
        u = source();
    } else {
        IHost* host = getHost();
        const peru::P<peru::CMersenneTwisterRandomNumberGenerator> random =
            host ? host->getRandomNumberGenerator() : nullptr;
        if (!random)
            return;
        u = random->nextInt();
    }
    motionForDraw(u, startX, startY, startZ, endX, endY, endZ);
}

void CKenBurnsRandomParams::addToInfileParams(kestrel::infilexml::CFilter& filter)
{
    // No initial values are needed, as drawRandomMotion sets all six on every path. Without a
    // generator six zeros are still written.
    double sx, sy, sz, ex, ey, ez;
    drawRandomMotion(sx, sy, sz, ex, ey, ez);
    addKenBurnsFloatParameters(filter, sx, sy, sz, ex, ey, ez);
}

} // namespace med
