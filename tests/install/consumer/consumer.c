/* Calls one entry of each library; exits non-zero when either disagrees. */
#include <stdio.h>

#include <valdor.h>
#include <valdor_extra.h>

int main(void) {
    const double sorted[] = {1.6, 1.8, 2.0, 3.3, 4.4, 4.4, 4.5};
    const int count = 7;
    const double median = quantile(sorted, count, 0.5);
    const int version = valdor_extra_version();
    const int expected = VALDOR_VERSION_MAJOR * 10000 + VALDOR_VERSION_MINOR * 100 + VALDOR_VERSION_PATCH;
    printf("median %.17g, companion %d\n", median, version);
    return median == 3.3 && version == expected ? 0 : 1;
}
