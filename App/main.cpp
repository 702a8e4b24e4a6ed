#include <cstdio>

int main()
{
    std::printf("Vellatone %s\n", VELLATONE_VERSION);
    return 0;
}
