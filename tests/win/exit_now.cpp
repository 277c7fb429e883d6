// A program that ends at once: stands in for a setup copy started by tests.
int main() { return 0; }
