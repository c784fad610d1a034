/* A library that loads but offers none of the engine's entry points. */
int render_encode_unrelated_symbol(void)
{
    return 0;
}
