// SPDX-License-Identifier: MIT
#include "tests/reference/reference_step.h"

#include "simulation/bodies.h"
#include "simulation/body_fields.h"
#include "simulation/step.h"

#include <cmath>

namespace {

// The NaN test comes first because every comparison with NaN is false, so the limit test alone
// would let it through. An infinity becomes the limit with its sign.
void HoldWithinLimit(long double& v) {
    if (std::isnan(v))
        v = 0;
    else if (std::fabs(v) > MagnitudeLimit)
        v = v > 0 ? MagnitudeLimit : -MagnitudeLimit;
}

} // namespace

void ReferenceStep() {
    ReferenceStep(nullptr);
}

// Works in place on Bodies, so each contact or pair sees what the earlier ones left. Reordering
// loops or regrouping terms can change the rounding and so the last bits.
void ReferenceStep(fields::Events* events) {
    Body& P = Bodies[1];

    // Only the heights decide a contact with body 1. With P.y = 201 and Q.y = 207 the overlap is
    // 4, and the two end 10 apart at 199 and 209.
    for (int k = 2; k <= 25; ++k) {
        Body& Q = Bodies[k];
        long double overlap = 10.0f - std::fabs(P.y - Q.y);
        if (overlap > 0.0f) {
            const long double before = Q.vy;
            P.vy = P.vy + Q.vy * 0.1L;
            Q.vy = (-Q.vy) * 0.9L;
            if (events)
                events->Contact(before, Q.vy);
            P.y = P.y - overlap * 0.5f;
            Q.y = Q.y + overlap * 0.5f;
        }
    }

    for (int i = 2; i <= 24; ++i) {
        for (int j = i + 1; j <= 25; ++j) {
            Body& I = Bodies[i];
            Body& J = Bodies[j];
            long double dx = I.x - J.x;
            long double dy = I.y - J.y;
            long double d = std::sqrt(dx * dx + dy * dy);
            // Coincident (or all but coincident) pairs have no line between them.
            if (d < 10.0f && d * d != 0) {
                // A, B and C project the relative velocity onto the line of centres; the pair
                // exchanges that part and keeps the rest. With dx = 6 and dy = 0, B is 1 and A and
                // C are 0, so the vx values swap; s is 2, which sets the bodies 10 apart.
                long double A = (dx * dy) / (d * d);
                long double B = (dx / d) * (dx / d);
                long double C = (dy / d) * (dy / d);
                long double Ex = A * I.vy + B * I.vx - A * J.vy - B * J.vx;
                long double Ey = A * I.vx + C * I.vy - A * J.vx - C * J.vy;
                I.vx = I.vx - Ex;
                I.vy = I.vy - Ey;
                J.vx = J.vx + Ex;
                J.vy = J.vy + Ey;
                if (events)
                    events->Collision();
                long double s = (10.0f - d) / 2.0f;
                long double Sx = (dx / d) * s;
                long double Sy = (dy / d) * s;
                I.x = I.x + Sx;
                I.y = I.y + Sy;
                J.x = J.x - Sx;
                J.y = J.y - Sy;
            }
        }
    }

    long double L = VesselRect.left;
    long double T = VesselRect.top;
    long double R10 = VesselRect.right - 10;
    long double B10 = VesselRect.bottom - 10;
    if (events) {
        // The squares are summed before the loop below scales the velocities.
        if (!events->anchored) {
            long double squares = 0;
            for (int k = 2; k <= 25; ++k)
                squares += Bodies[k].vx * Bodies[k].vx + Bodies[k].vy * Bodies[k].vy;
            events->Anchor(squares);
        }
        events->Gain();
    }
    // Walls are tested before the move, so a body may end the loop outside and be folded back next
    // step: with R10 = 210, x = 212 becomes 208.
    for (int k = 1; k <= 25; ++k) {
        Body& b = Bodies[k];
        if (b.x < L) {
            b.x = (L - b.x) + L;
            b.vx = -b.vx;
            if (events && k != 1)
                events->Reflection(0, b.vx);
        }
        if (b.x > R10) {
            b.x = (R10 - b.x) + R10;
            b.vx = -b.vx;
            if (events && k != 1)
                events->Reflection(1, b.vx);
        }
        if (b.y < T) {
            b.y = (T - b.y) + T;
            b.vy = -b.vy;
            if (events && k != 1)
                events->Reflection(2, b.vy);
        }
        if (b.y > B10) {
            b.y = (B10 - b.y) + B10;
            b.vy = -b.vy;
            if (events && k != 1)
                events->Reflection(3, b.vy);
        }
        b.x = b.x + b.vx;
        b.y = b.y + b.vy;
        b.vx = b.vx * 1.000001L;
        b.vy = b.vy * 1.000001L;
    }

    // Every value held within the limit, keeping its sign; a NaN becomes 0.
    for (int k = 1; k <= 25; ++k)
        for (long double* v : {&Bodies[k].x, &Bodies[k].y, &Bodies[k].vx, &Bodies[k].vy})
            HoldWithinLimit(*v);

    // Added after the move, so it first shifts body 1 in the next step; the sum needs holding
    // again.
    P.vy = P.vy + 5e-8L;
    HoldWithinLimit(P.vy);
}
