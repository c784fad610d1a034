#pragma once
// A picture's pan-and-zoom motion: start and end rectangle as offset and zoom, and a set that
// invents a new motion each time it is written.
#include <cstdint>

#include "framework/core/object/object.h"
#include "render/model/extra_params.h"

class wxXmlNode;

namespace med {

class CKenBurnsParams : public peru::CObject, public virtual IExtraParams
{
public:
    // Type 4 ("kbet_custom") when none is given.
    static peru::P<CKenBurnsParams> create(std::int32_t type = 4);

    void setStart(double x, double y, double z);
    void setEnd(double x, double y, double z);
    double getStartX() const { return m_startx; }
    double getStartY() const { return m_starty; }
    double getStartZ() const { return m_startz; }
    double getEndX() const { return m_endx; }
    double getEndY() const { return m_endy; }
    double getEndZ() const { return m_endz; }
    std::int32_t getType() const { return m_type; }
    void setType(std::int32_t type) { m_type = type; }

    // Six `float` children appended after the node's own.
    virtual void writeXml(wxXmlNode* node) const;
    // Values not present are 0; the type always becomes 4.
    virtual void readXml(const wxXmlNode* node);

    void addToInfileParams(kestrel::infilexml::CFilter& filter) override;

private:
    explicit CKenBurnsParams(std::int32_t type) : m_type(type) {}

    double m_startx = 0;
    double m_starty = 0;
    double m_startz = 0;
    double m_endx = 0;
    double m_endy = 0;
    double m_endz = 0;
    std::int32_t m_type;
};

// Adds the six values as float parameters of the filter, in field order.
void addKenBurnsFloatParameters(kestrel::infilexml::CFilter& filter, double startX, double startY, double startZ,
                                double endX, double endY, double endZ);

class CKenBurnsRandomParams : public peru::CObject, public virtual IExtraParams
{
public:
    static peru::P<CKenBurnsRandomParams> create();

    // One draw of the application's generator; all six zero when there is none.
    void drawRandomMotion(double& startX, double& startY, double& startZ, double& endX, double& endY,
                          double& endZ) const;
    // The motion for one 32-bit draw u (r = u / 2^32 picks one of seventeen patterns).
    void motionForDraw(std::uint32_t u, double& startX, double& startY, double& startZ, double& endX,
                       double& endY, double& endZ) const;
    // A fresh draw each time.
    void addToInfileParams(kestrel::infilexml::CFilter& filter) override;

    // Where draws come from; null restores the application's generator.
    using DrawSource = std::uint32_t (*)();
    static void setDrawSource(DrawSource source) noexcept;

private:
    CKenBurnsRandomParams();

    double m_ax;
    double m_ay;
    double m_az;
};

} // namespace med
