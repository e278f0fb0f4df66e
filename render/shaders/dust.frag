#version 330 core
in float across;
in float brightness;
out vec4 result;

void main() {
    float v = clamp(1.0 - abs(across), 0.0, 1.0) * brightness;
    result = vec4(vec3(0.72, 0.8, 1.0) * v, 0.0);
}
