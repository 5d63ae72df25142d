// Random whole numbers from the system's cryptographic source.
#pragma once

namespace device {

// A number from lo to hi inclusive, the two bounds half as likely as each
// number between them; 0 when the random source fails.
int RandomInRange(int hi, int lo);

}  // namespace device
