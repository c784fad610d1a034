// Carries precompiled headers that the test programs share; it only needs a main to link.
int main()
{
    return 0;
}
