// Placeholder until the bridge's main flow lands: exits 0 and prints nothing.
int main() { return 0; }
