// Carries the shared precompiled toolkit and test headers of the test programs, which only need a main to link.
int main()
{
    return 0;
}
