/*
 * Runs the engine's cameras, meshes, materials, particles, trails and lights in a test world and
 * compares them with values worked out by hand. Most tests create objects through the fixture,
 * change them and read the result back from the component or from the Graphics service's lists.
 * Time moves when a test advances the world, so destruction, particle ageing, trail points and
 * queued cube renders show their effect after that step. Material tests also write JSON files into
 * the world's directory and load them through the asset library.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/core/json.h"
#include "platform/engine/assets/assets.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/render/render.h"
#include "platform/minimap.h"
#include "support/test_world.h"

namespace {

using engine::Camera;
using engine::Color;
using engine::GameObject;
using engine::Graphics;
using engine::vec2;
using engine::vec3;
using engine::vec4;

// The world must be declared before e, which is a reference into it. Both exist by the time the
// constructor body registers the rendering types, and tests then add components through e.
class RenderingTest : public ::testing::Test {
protected:
    RenderingTest() { engine::register_rendering_types(); }

    Graphics& graphics() { return e.service<Graphics>(); }
    Camera& add_camera(const std::string& name, const std::string& tag = "Untagged") {
        GameObject& o = e.create_object(name);
        o.set_tag(tag);
        return o.add_component<Camera>();
    }

    test::TestWorld world;
    engine::Engine& e = world.engine();
};

// Compares axis by axis, so the tolerance bounds each coordinate and not the distance between the
// points.
void expect_near(const vec3& got, const vec3& want, float tolerance, const std::string& what) {
    EXPECT_NEAR(got.x, want.x, tolerance) << what;
    EXPECT_NEAR(got.y, want.y, tolerance) << what;
    EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

// --- Cameras --------------------------------------------------------------------------

struct ProjectionCase {
    const char* label;
    bool orthographic;
    // Vertical angle in degrees. The orthographic row carries one too, but its expected half
    // height comes from orthographic_size.
    float fov;
    int screen_w, screen_h;
};

TEST_F(RenderingTest, WorldToScreenMapsCentreAndFrustumCornersToPixels) {
    const ProjectionCase cases[] = {
        {"default perspective", false, 60.0f, 1280, 720},
        {"narrow perspective 4:3", false, 35.0f, 800, 600},
        {"orthographic", true, 60.0f, 1280, 720},
    };
    for (const auto& c : cases) {
        graphics().set_screen_size(c.screen_w, c.screen_h);
        Camera& cam = add_camera(c.label);
        cam.orthographic = c.orthographic;
        cam.orthographic_size = 4.0f;
        cam.field_of_view = c.fov;
        // An arbitrary pose, so a sign or axis slip in the view transform shows.
        cam.transform().set_position({3.0f, 1.5f, -7.0f});
        cam.transform().set_euler_angles({10.0f, 35.0f, 0.0f});
        const float d = 25.0f;
        const float aspect = static_cast<float>(c.screen_w) / c.screen_h;
        // Half the height of the view at depth d. For 60 degrees it is tan(30) * 25, about 14.43,
        // and at 16:9 the half width is about 25.66. An orthographic view has the same half height
        // of 4 at every depth.
        const float half_h = c.orthographic ? cam.orthographic_size : std::tan(glm::radians(c.fov) * 0.5f) * d;
        const float half_w = half_h * aspect;
        // Takes x and y in the camera's own axes at depth d, so the points below stay on the edges
        // of the view whatever pose the camera has.
        auto world_at = [&](float x, float y) {
            return cam.transform().transform_point({x, y, d});
        };
        const float w = static_cast<float>(c.screen_w), h = static_cast<float>(c.screen_h);
        struct Expect {
            float x, y, px, py;
        } points[] = {
            {0, 0, w / 2, h / 2},           // straight ahead
            {-half_w, half_h, 0, h},        // top left: y counts up from the bottom
            {half_w, half_h, w, h},         // top right
            {-half_w, -half_h, 0, 0},       // bottom left
            {half_w, -half_h, w, 0},        // bottom right
        };
        // The view matrix stands on the right because glm multiplies column vectors: a world point
        // goes into camera space first and is projected after that.
        const glm::mat4 view_projection = cam.projection_matrix() * cam.view_matrix();
        for (const auto& p : points) {
            const vec3 world_point = world_at(p.x, p.y);
            const std::string what = std::string(c.label) + " point " + std::to_string(p.px) + "," + std::to_string(p.py);
            // The third value is the depth along the viewing direction, 25 for the corners too,
            // and not the longer straight distance to them.
            expect_near(cam.world_to_screen_point(world_point), {p.px, p.py, d}, 0.05f, what);

            // The matrices the window uses agree with the query.
            const vec4 clip = view_projection * vec4(world_point, 1.0f);
            // Dividing by w gives coordinates from -1 to 1. Pixel 0 maps to -1, the middle of the
            // screen to 0 and the full width to 1.
            EXPECT_NEAR(clip.x / clip.w, p.px / w * 2 - 1, 1e-4f) << what;
            EXPECT_NEAR(clip.y / clip.w, p.py / h * 2 - 1, 1e-4f) << what;

            // And the ray back through that pixel passes through the point.
            const engine::Ray ray = cam.screen_point_to_ray({p.px, p.py});
            // Measured from the ray's own origin and not from the camera's position, so the check
            // also holds for the orthographic case, where the rays run parallel from different
            // starting points.
            const vec3 to_point = world_point - ray.origin;
            expect_near(glm::normalize(to_point), ray.direction, 1e-3f, what + " ray");
        }
        // Near and far planes land on the ends of clip depth.
        for (auto [depth, ndc] : {std::pair{cam.near_clip, -1.0f}, std::pair{cam.far_clip, 1.0f}}) {
            // A point straight ahead at the near distance must give -1 and one at the far distance
            // 1, the OpenGL depth range.
            const vec4 clip = view_projection * vec4(cam.transform().transform_point({0, 0, depth}), 1.0f);
            EXPECT_NEAR(clip.z / clip.w, ndc, 1e-3f) << c.label << " depth " << depth;
        }
        // The camera stays in the world until the test ends, so it is switched off to leave just
        // the next case's camera enabled.
        cam.set_enabled(false);
    }
}

TEST_F(RenderingTest, PointBehindTheCameraHasNegativeDepth) {
    Camera& cam = add_camera("cam");
    cam.transform().set_position({0.0f, 2.0f, 10.0f});
    cam.transform().set_euler_angles({0.0f, 180.0f, 0.0f});  // looking towards -z
    // The camera stands at z = 10 and looks down the z axis: a point at z = 0 is 10 in front of
    // it, and one at z = 14 is 4 behind, giving -4.
    EXPECT_NEAR(cam.world_to_screen_point({0.0f, 2.0f, 0.0f}).z, 10.0f, 1e-4f);
    EXPECT_NEAR(cam.world_to_screen_point({0.0f, 2.0f, 14.0f}).z, -4.0f, 1e-4f);
}

TEST_F(RenderingTest, TargetTextureAndFixedAspectOverrideTheScreen) {
    Camera& cam = add_camera("scope");
    cam.target_texture = std::make_shared<engine::RenderTexture>(256, 128);
    // The ratio comes from the texture, 256 / 128, and pixel positions are counted in the
    // texture's size, so its centre is (128, 64).
    EXPECT_FLOAT_EQ(cam.aspect(), 2.0f);
    expect_near(cam.world_to_screen_point({0, 0, 5}), {128, 64, 5}, 1e-3f, "centre of the texture");
    // A fixed aspect outranks the texture's ratio. Setting it to 0 further down releases it, and
    // with the texture gone as well the ratio falls back to the 1280 by 720 screen.
    cam.set_aspect(1.0f);
    EXPECT_FLOAT_EQ(cam.aspect(), 1.0f);
    cam.target_texture.reset();
    cam.set_aspect(0.0f);
    EXPECT_FLOAT_EQ(cam.aspect(), 1280.0f / 720.0f);
}

TEST_F(RenderingTest, MainCameraIsTheTaggedEnabledOneElseTheFirstEnabled) {
    // Callers have to expect null while no camera is enabled.
    EXPECT_EQ(graphics().main_camera(), nullptr);
    Camera& start = add_camera("StartCamera");
    Camera& player = add_camera("PlayerCamera");
    EXPECT_EQ(graphics().main_camera(), &start);

    start.set_enabled(false);
    EXPECT_EQ(graphics().main_camera(), &player);
    start.set_enabled(true);  // rejoins in creation order, not at the end
    EXPECT_EQ(graphics().main_camera(), &start);

    player.game_object().set_tag("MainCamera");
    EXPECT_EQ(graphics().main_camera(), &player);
    // The tag counts only while the camera's object is active, so the untagged start camera takes
    // over again.
    player.game_object().set_active(false);
    EXPECT_EQ(graphics().main_camera(), &start);
    player.game_object().set_active(true);

    // cameras() sorts by ascending depth. The kill camera is created last and keeps its default
    // depth, yet lands between -1 and 2.
    start.depth = 2.0f;
    player.depth = -1.0f;
    Camera& kill_cam = add_camera("KillCamera");
    EXPECT_EQ(graphics().cameras(), (std::vector<Camera*>{&player, &kill_cam, &start}));

    // The player reference must not be used after the next frame, which completes the destruction.
    e.destroy(player.game_object());
    world.frames(1);
    // Without a tagged camera the creation order decides, not the depth: start has depth 2 and is
    // listed after the kill camera, but it was created first.
    EXPECT_EQ(graphics().main_camera(), &start);
    EXPECT_EQ(graphics().cameras().size(), 2u);
}

// --- Meshes and renderers --------------------------------------------------------------

TEST(MeshTest, PrimitivesAreWellFormedFaceOutwardsAndHaveTheirSizes) {
    // A size of 0 marks a flat axis, which also switches off the outward check further down.
    struct Case {
        engine::PrimitiveMesh shape;
        vec3 size;
    } cases[] = {
        {engine::PrimitiveMesh::Cube, {1, 1, 1}},      {engine::PrimitiveMesh::Sphere, {1, 1, 1}},
        {engine::PrimitiveMesh::Capsule, {1, 2, 1}},   {engine::PrimitiveMesh::Cylinder, {1, 2, 1}},
        {engine::PrimitiveMesh::Plane, {10, 0, 10}},   {engine::PrimitiveMesh::Quad, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        const engine::Mesh& m = *engine::Mesh::primitive(c.shape);
        const auto label = std::string(engine::EnumNames<engine::PrimitiveMesh>::names[static_cast<int>(c.shape)]);
        ASSERT_TRUE(m.is_valid()) << label;
        ASSERT_GT(m.triangle_count(), 0u) << label;
        expect_near(m.bounds().size(), c.size, 1e-4f, label + " size");
        expect_near(m.bounds().center(), vec3(0.0f), 1e-4f, label + " centre");
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const vec3 a = m.vertices[m.indices[t]];
            // The cross product of two edges. Its direction follows the order of the three indices
            // and its length is twice the triangle's area, so a length of zero means a collapsed
            // triangle.
            const vec3 face = glm::cross(m.vertices[m.indices[t + 1]] - a, m.vertices[m.indices[t + 2]] - a);
            ASSERT_GT(glm::length(face), 0.0f) << label << " degenerate triangle " << t / 3;
            // The winding has to agree with the stored normal of all three corners, or culling and
            // lighting would disagree about which side is the front.
            for (int k = 0; k < 3; ++k)
                ASSERT_GT(glm::dot(face, m.normals[m.indices[t + k]]), 0.0f) << label << " triangle " << t / 3;
            // Closed shapes: every face points away from the centre.
            if (c.size.x > 0 && c.size.y > 0 && c.size.z > 0) {
                // The bounds are centred on the origin, so the corner itself serves as the outward
                // direction. On a plane or quad through the origin this product would be 0, which
                // is why flat shapes are left out.
                ASSERT_GT(glm::dot(face, a), 0.0f) << label << " triangle " << t / 3 << " faces inwards";
            }
        }
    }
    // The quad faces a camera that looks along +z at it.
    EXPECT_EQ(engine::Mesh::primitive(engine::PrimitiveMesh::Quad)->normals[0], -engine::kForward);
}

TEST(MeshTest, AppendMovesPartsKeepsColoursPerVertexAndUnmirrorsWinding) {
    const engine::Mesh& cube = *engine::Mesh::primitive(engine::PrimitiveMesh::Cube);
    engine::Mesh body;
    // Appended without a colour, so the colour list stays empty until some part brings one.
    body.append(cube, glm::translate(glm::mat4(1.0f), vec3(0, 1, 0)));
    EXPECT_TRUE(body.colors.empty());
    const Color green{0, 1, 0, 1};
    // A left leg made by mirroring: x scale -1.
    body.append(cube, glm::scale(glm::translate(glm::mat4(1.0f), vec3(-2, 0, 0)), vec3(-1, 1, 1)), green);
    ASSERT_TRUE(body.is_valid());
    // The coloured second part forces one entry per vertex for the whole mesh. Vertices that were
    // there before are filled in with the default colour, and the new ones get green.
    EXPECT_EQ(body.colors.size(), body.vertices.size());
    EXPECT_EQ(body.colors.front(), Color{});
    EXPECT_EQ(body.colors.back(), green);
    // The first cube, raised by 1, spans y from 0.5 to 1.5 and x from -0.5 to 0.5. The second,
    // centred on x = -2, spans x from -2.5 to -1.5 and y from -0.5 to 0.5. The bounds must enclose
    // both.
    expect_near(body.bounds().min, {-2.5f, -0.5f, -0.5f}, 1e-5f, "min");
    expect_near(body.bounds().max, {0.5f, 1.5f, 0.5f}, 1e-5f, "max");
    for (std::size_t t = 0; t < body.indices.size(); t += 3) {
        const vec3 a = body.vertices[body.indices[t]];
        const vec3 face = glm::cross(body.vertices[body.indices[t + 1]] - a, body.vertices[body.indices[t + 2]] - a);
        // A scale of -1 on one axis reverses the order in which a triangle's corners run. Unless
        // append turns the indices back, the mirrored part's faces would point against their
        // normals.
        ASSERT_GT(glm::dot(face, body.normals[body.indices[t]]), 0.0f) << "triangle " << t / 3;
    }
}

TEST_F(RenderingTest, RendererBoundsMaterialsAndRegistry) {
    GameObject& o = e.create_object("crate");
    o.transform().set_position({10, 0, 0});
    o.transform().set_local_scale({2, 4, 2});
    o.transform().set_euler_angles({0, 45, 0});
    auto& r = o.add_component<engine::MeshRenderer>();
    const engine::Bounds b = r.bounds();
    expect_near(b.center(), {10, 0, 0}, 1e-4f, "centre");
    // The bounds stay aligned with the world axes. A base of 2 by 2 turned by 45 degrees reaches
    // across its diagonal, 2 * sqrt(2) or about 2.83, while the height of 4 lies along the turning
    // axis and does not change.
    expect_near(b.size(), {2 * std::sqrt(2.0f), 4.0f, 2 * std::sqrt(2.0f)}, 1e-4f, "size of the turned box");

    auto shared = std::make_shared<engine::Material>("standard");
    shared->set_color({1, 0, 0, 1});
    r.set_material(shared);
    // The first call gives this renderer a copy of its own, and later calls return that same copy.
    // Colour changes made through it leave the shared material red for its other users.
    auto own = r.instance_material();
    EXPECT_NE(own, shared);
    EXPECT_EQ(r.instance_material(), own);  // cloned once only
    own->set_color({0, 0, 1, 1});
    EXPECT_EQ(shared->color(), (Color{1, 0, 0, 1}));

    EXPECT_EQ(graphics().renderers(), (std::vector<engine::MeshRenderer*>{&r}));
    // Disabling the component takes it off the list at once, with no frame in between.
    r.set_enabled(false);
    EXPECT_TRUE(graphics().renderers().empty());
}

// --- Materials -------------------------------------------------------------------------

TEST(MaterialTest, PropertiesKeywordsAndClones) {
    engine::Material m("fog/volume");
    EXPECT_EQ(m.color(), Color{});  // "_Color" unset reads white
    // An unset colour reads as all zeros, transparent black, so "_Color" is a special case. A
    // caller can tell a missing colour from an opaque one by its alpha.
    EXPECT_EQ(m.get_color("_Missing"), (Color{0, 0, 0, 0}));
    EXPECT_FLOAT_EQ(m.get_float("_Density", 0.5f), 0.5f);

    m.set_color("_FogColor", {0.1f, 0.2f, 0.3f, 1.0f});
    m.set_float("_Density", 0.02f);
    // Setting a name again replaces the value, which is why floats() holds a single entry at the
    // end of this block.
    m.set_float("_Density", 0.04f);
    m.set_vector("_Wind", {1, 0, 2, 0});
    auto noise = std::make_shared<engine::Texture>(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4});
    m.set_texture("_Noise", noise);
    EXPECT_EQ(m.get_color("_FogColor"), (Color{0.1f, 0.2f, 0.3f, 1.0f}));
    EXPECT_FLOAT_EQ(m.get_float("_Density"), 0.04f);
    EXPECT_EQ(m.get_vector("_Wind"), vec4(1, 0, 2, 0));
    EXPECT_EQ(m.get_texture("_Noise"), noise);
    // A name that holds a plain texture reads as null through the render texture getter, so the
    // caller has to know which kind it stored.
    EXPECT_EQ(m.get_render_texture("_Noise"), nullptr);
    EXPECT_EQ(m.floats().size(), 1u);

    m.enable_keyword("FOG_HEIGHT");
    m.enable_keyword("FOG_NOISE");
    m.disable_keyword("FOG_NOISE");
    // Disabling a keyword that was never enabled is allowed and changes nothing.
    m.disable_keyword("NEVER_SET");
    EXPECT_TRUE(m.is_keyword_enabled("FOG_HEIGHT"));
    EXPECT_FALSE(m.is_keyword_enabled("FOG_NOISE"));

    m.set_name("fog");
    auto copy = m.clone();
    EXPECT_EQ(copy->name(), "fog (Instance)");
    EXPECT_EQ(copy->shader(), "fog/volume");
    EXPECT_TRUE(copy->is_keyword_enabled("FOG_HEIGHT"));
    // Each edit to the copy is checked against the original afterwards, so the clone must hold its
    // own values and keywords and not share them.
    copy->set_float("_Density", 1.0f);
    copy->disable_keyword("FOG_HEIGHT");
    // Setting a null texture removes the property altogether; has_property then reports false.
    copy->set_texture("_Noise", std::shared_ptr<engine::Texture>{});
    EXPECT_FLOAT_EQ(m.get_float("_Density"), 0.04f);
    EXPECT_TRUE(m.is_keyword_enabled("FOG_HEIGHT"));
    EXPECT_EQ(m.get_texture("_Noise"), noise);
    EXPECT_FALSE(copy->has_property("_Noise"));
}

class MaterialFileTest : public RenderingTest {
protected:
    engine::AssetLibrary& library() { return e.service<engine::AssetLibrary>(); }
    // The stream is a temporary that closes at the end of its statement, so the file is complete
    // on disk before a test asks the library for it. The library finds it once its data directory
    // points at the world's directory.
    void write(const std::string& name, const std::string& json) {
        std::filesystem::create_directories(world.dir().path() / "assets/materials");
        std::ofstream(world.dir().path() / "assets/materials" / (name + ".json")) << json;
    }
};

TEST_F(MaterialFileTest, ExampleSkiesLoadWithTheirGradient) {
    // Reads the project's own data directory in place of the world's directory, so this test fails
    // when one of the shipped material files breaks.
    library().set_data_dir(std::string(DINOHUNT_SOURCE_DIR) + "/data");
    for (const char* name : {"jungle_sky", "desert_sky", "snow_sky"}) {
        auto sky = library().get<engine::Material>(name);
        EXPECT_EQ(sky->shader(), "sky/gradient") << name;
        // A colour missing from a material reads with alpha 0, so a positive alpha shows that the
        // file really sets it.
        EXPECT_GT(sky->get_color("_SkyTint").a, 0.0f) << name;
        EXPECT_GT(sky->get_color("_GroundColor").a, 0.0f) << name;
        EXPECT_GT(sky->get_float("_SunSize"), 0.0f) << name;
        EXPECT_GT(sky->get_vector("_SunDirection").y, 0.0f) << name << ": the sun is above the horizon";
    }
    for (const char* name : {"dino_skin", "jungle_ground", "blood_particle"})
        EXPECT_NO_THROW((void)library().get<engine::Material>(name)) << name;
}

TEST_F(MaterialFileTest, LoaderResolvesTexturesAndNamesWhatIsWrong) {
    library().set_data_dir(world.dir().path().string());
    // Registered from code under the texture kind, without a file. The name set here is what
    // "texture:bark" in the material below refers to.
    library().add(engine::Texture::kKind, [] {
        auto t = std::make_shared<engine::Texture>(1, 1, std::vector<std::uint8_t>{9, 9, 9, 255});
        t->set_name("bark");
        return t;
    }());
    write("tree", R"({"shader": "standard", "colors": {"_Color": "#ff000080"}, "vectors": {"_Tile": [2, 3]},
                      "textures": {"_MainTex": "texture:bark"}, "keywords": ["NORMALS"]})");
    auto tree = library().get<engine::Material>("tree");
    EXPECT_EQ(tree->main_texture()->name(), "bark");
    // The last two hex digits are the alpha: 80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(tree->color().a, 128 / 255.0f, 1e-6f);
    // A vector given with fewer than four numbers is filled up with zeros.
    EXPECT_EQ(tree->get_vector("_Tile"), vec4(2, 3, 0, 0));
    EXPECT_TRUE(tree->is_keyword_enabled("NORMALS"));

    // The message is a fragment that must occur in the error text. For a bad value it gives the
    // path inside the JSON, such as colors._Color, so whoever edits the file can find the entry.
    struct Bad {
        const char* name;
        const char* json;
        const char* message;
    } bad[] = {
        {"no_shader", R"({"colors": {}})", "missing \"shader\""},
        {"shader_number", R"({"shader": 3})", "shader: expected a shader name"},
        {"typo", R"({"shader": "s", "colour": {}})", "unknown key \"colour\""},
        {"bad_color", R"({"shader": "s", "colors": {"_Color": [1, 0]}})", "colors._Color"},
        {"bad_float", R"({"shader": "s", "floats": {"_Gloss": "high"}})", "floats._Gloss"},
        {"bad_texture", R"({"shader": "s", "textures": {"_MainTex": "bark"}})", "textures._MainTex"},
        {"missing_texture", R"({"shader": "s", "textures": {"_MainTex": "render_texture:nope"}})",
         "textures._MainTex"},
        {"bad_keywords", R"({"shader": "s", "keywords": [1]})", "keywords: element 0"},
    };
    for (const auto& b : bad) {
        write(b.name, b.json);
        try {
            (void)library().get<engine::Material>(b.name);
            // Reached only when the load did not throw. An exception of another type is not caught
            // here and fails the test as well.
            ADD_FAILURE() << b.name << " loaded";
        } catch (const engine::AssetError& err) {
            const std::string what = err.what();
            EXPECT_NE(what.find(b.message), std::string::npos) << what;
            // The error must also name the file, since a material is often loaded through a
            // reference from somewhere else.
            EXPECT_NE(what.find(std::string(b.name) + ".json"), std::string::npos) << what;
        }
    }
}

/// Resolves assets through the engine's library, as the scene loader does.
class LibraryContext : public engine::RefContext {
public:
    // Keeps a reference, so the library has to outlive this context.
    explicit LibraryContext(engine::AssetLibrary& library) : library_(library) {}
    // The fields read in this file refer to assets only, so a reference to a scene object is
    // reported as a field error.
    GameObject& object_at(std::string_view path) override {
        throw engine::FieldError("no objects here: " + std::string(path));
    }
    // Receives the two halves of a reference such as "render_texture:probe" already split into
    // kind and name.
    std::shared_ptr<engine::Asset> asset(std::string_view kind, std::string_view name) override {
        return library_.get(kind, name);
    }
    std::string path_of(const GameObject& o) const override { return o.path(); }

private:
    engine::AssetLibrary& library_;
};

TEST_F(MaterialFileTest, SceneFieldsNameMaterialsAndRenderTextures) {
    auto& lib = library();
    lib.set_data_dir(world.dir().path().string());
    write("skin", R"({"shader": "standard"})");
    std::filesystem::create_directories(world.dir().path() / "assets/render_textures");
    std::ofstream(world.dir().path() / "assets/render_textures/probe.json")
        << R"({"width": 64, "height": 64, "depth": 16, "format": "ARGBHalf", "cube": true})";
    LibraryContext ctx(lib);
    GameObject& o = e.create_object("o");
    auto& r = o.add_component<engine::MeshRenderer>();
    auto& cam = o.add_component<Camera>();
    // The fields are found by name and filled from JSON through the type registry, without
    // touching the C++ members directly. That needs the types registered, which the fixture's
    // constructor does.
    const auto* renderer_type = engine::type_registry().find("MeshRenderer");
    const auto* camera_type = engine::type_registry().find("Camera");
    ASSERT_TRUE(renderer_type && camera_type);
    EXPECT_NE(camera_type->find_field("enabled"), nullptr) << "inherits the behaviour's fields";
    renderer_type->find_field("materials")->from_json(r, engine::Json::parse(R"(["material:skin"])"), &ctx);
    // A mesh given by a plain name selects one of the built-in shapes, unlike materials and
    // textures, which are written as kind:name.
    renderer_type->find_field("mesh")->from_json(r, "capsule", &ctx);
    camera_type->find_field("target_texture")->from_json(cam, "render_texture:probe", &ctx);
    camera_type->find_field("clear_mode")->from_json(cam, "solid_color", &ctx);
    EXPECT_EQ(r.material()->name(), "skin");
    EXPECT_EQ(r.primitive, engine::PrimitiveMesh::Capsule);
    // Must be an assertion that stops the test, because the lines after it dereference the
    // pointer.
    ASSERT_TRUE(cam.target_texture);
    EXPECT_TRUE(cam.target_texture->is_cube());
    EXPECT_EQ(cam.target_texture->format(), engine::RenderTextureFormat::ARGBHalf);
    EXPECT_EQ(cam.clear_mode, engine::ClearMode::SolidColor);

    std::ofstream(world.dir().path() / "assets/render_textures/flat_cube.json")
        << R"({"width": 64, "height": 32, "cube": true})";
    try {
        (void)lib.get<engine::RenderTexture>("flat_cube");
        // Six faces of a cube share one edge length, so 64 by 32 has to be refused at load time
        // and not when something draws into it.
        ADD_FAILURE() << "a non-square cube loaded";
    } catch (const engine::AssetError& err) {
        EXPECT_NE(std::string(err.what()).find("must be square"), std::string::npos) << err.what();
    }
}

// --- Particles and trails --------------------------------------------------------------

TEST_F(RenderingTest, EmittedParticlesDieAfterTheirLifetime) {
    GameObject& o = e.create_object("blood");
    auto& ps = o.add_component<engine::ParticleSystem>();
    EXPECT_TRUE(ps.is_playing());  // play on awake
    // Ends the emission that began on awake, so that the counts below come from the emit calls
    // alone.
    ps.stop();
    ps.start_lifetime = 1.0f;
    ps.max_particles = 8;
    ps.emit(5);
    EXPECT_EQ(ps.particle_count(), 5);
    // Five more would make ten, but only three still fit under the limit of 8.
    ps.emit(5);
    EXPECT_EQ(ps.particle_count(), 8) << "capped at max_particles";

    world.seconds(0.5);
    EXPECT_EQ(ps.particle_count(), 8);
    for (const auto& p : ps.particles()) {
        EXPECT_NEAR(p.age, 0.5f, 1e-3f);
        // After 0.5 s a particle has travelled half its start speed away from where it was born.
        // Births are spread over the emitter's shape, so the distance may differ by up to
        // shape_radius.
        EXPECT_NEAR(glm::length(ps.world_position(p) - o.transform().position()), 0.0f + 0.5f * ps.start_speed,
                    ps.shape_radius + 1e-3f);
    }
    // Brings the age to 1.1 s, past the lifetime of 1 s.
    world.seconds(0.6);
    EXPECT_EQ(ps.particle_count(), 0);
}

TEST_F(RenderingTest, RateEmissionFollowsScaledTimeAndEndsANonLoopingCycle) {
    GameObject& o = e.create_object("smoke");
    auto& ps = o.add_component<engine::ParticleSystem>();
    ps.emission_rate = 20.0f;
    // Long enough that no particle dies during the first part, so the count equals the number
    // emitted: 20 per second for 1 s, give or take one at a frame boundary.
    ps.start_lifetime = 10.0f;
    world.seconds(1.0);
    EXPECT_NEAR(ps.particle_count(), 20, 1);

    e.time().set_scale(0.0);
    world.seconds(1.0);
    EXPECT_NEAR(ps.particle_count(), 20, 1) << "paused game time emits nothing";
    e.time().set_scale(1.0);

    ps.stop();
    // Removes the particles of the first part; with their lifetime of 10 s they would keep the
    // system playing far beyond the short cycle tested next.
    ps.clear();
    ps.looping = false;
    ps.duration = 0.5f;
    ps.start_lifetime = 0.25f;
    ps.play();
    // Just past the duration of 0.5 s, so emission has ended, but the last particles live for 0.25
    // s and last until about 0.75 s. The next step goes to 0.85 s, when none are left.
    world.seconds(0.55);
    EXPECT_FALSE(ps.is_emitting());
    EXPECT_TRUE(ps.is_playing()) << "still playing while its particles live";
    world.seconds(0.3);
    EXPECT_EQ(ps.particle_count(), 0);
    EXPECT_FALSE(ps.is_playing());

    ps.play();
    world.seconds(0.2);
    // The new cycle has particles alive at this point, so the empty count comes from the
    // deactivation and not from their age. The system also leaves the service's list.
    o.set_active(false);
    EXPECT_EQ(ps.particle_count(), 0) << "disabling clears";
    EXPECT_TRUE(graphics().particle_systems().empty());
}

TEST(ParticleDeterminismTest, SameSeedSameParticles) {
    engine::register_rendering_types();
    // Each run builds a world of its own from the seed and copies the positions out before that
    // world is destroyed. Equal seeds must give exactly equal floats, since the vectors are
    // compared without a tolerance.
    auto run = [](std::uint64_t seed) {
        test::TestWorld w(false, seed);
        GameObject& o = w.engine().create_object("flash");
        auto& ps = o.add_component<engine::ParticleSystem>();
        ps.simulation_space = engine::SimulationSpace::World;
        ps.gravity_modifier = 1.0f;
        ps.emit(4);
        w.frames(10);
        std::vector<vec3> out;
        for (const auto& p : ps.particles()) out.push_back(p.position);
        return out;
    };
    EXPECT_EQ(run(7), run(7));
    EXPECT_NE(run(7), run(8));
}

TEST_F(RenderingTest, TrailKeepsRecentPositionsOnly) {
    GameObject& o = e.create_object("tracer");
    auto& trail = o.add_component<engine::TrailRenderer>();
    // Clear of the frame boundaries, so summed frame times cannot tip a point either way.
    trail.time = 0.51f;
    trail.start_width = 0.2f;
    trail.end_width = 0.0f;
    for (int i = 0; i < 60; ++i) {
        o.transform().translate({0, 0, 1});
        world.frames(1);
    }
    // The points of the last 0.51 s (frames 30..60), the newest where the tracer is.
    EXPECT_EQ(trail.points().size(), 31u);
    expect_near(trail.points().back().position, o.transform().position(), 1e-5f, "newest point");
    EXPECT_GE(trail.points().front().time, e.time().time() - 0.51);
    EXPECT_FLOAT_EQ(trail.width_at(0.0), 0.2f);
    // Width runs linearly from start to end over the trail's time: 0.255 s is half of 0.51 s, so
    // half of 0.2 is left.
    EXPECT_FLOAT_EQ(trail.width_at(0.255), 0.1f);

    const std::size_t before = trail.points().size();
    world.frames(1);  // standing still adds nothing
    // The oldest point expires in this frame and no new one is added, so the count drops by one.
    EXPECT_EQ(trail.points().size(), before - 1);

    o.set_active(false);
    // Moved while inactive. If the old points survived, the trail would be drawn as a long streak
    // from the old place to the new one.
    o.transform().set_position({100, 0, 0});
    o.set_active(true);
    ASSERT_EQ(trail.points().size(), 1u) << "re-enabling starts a fresh trail";
    expect_near(trail.points().front().position, {100, 0, 0}, 0.0f, "restart point");
}

// --- Service state: capabilities, cube renders, debug rays, globals ---------------------

TEST_F(RenderingTest, LoweredCapabilitiesRefuseWhatTheDeviceCannotDo) {
    const engine::GraphicsCapabilities full;
    EXPECT_EQ(full.shader_level, 50);
    EXPECT_TRUE(full.supports(engine::RenderTextureFormat::ARGBHalf));

    engine::GraphicsCapabilities no_half = full;
    // Affects the half-float format alone; the ordinary 8-bit format stays supported.
    no_half.supports_half_float = false;
    EXPECT_FALSE(no_half.supports(engine::RenderTextureFormat::ARGBHalf));
    EXPECT_TRUE(no_half.supports(engine::RenderTextureFormat::ARGB32));

    Camera& probe = add_camera("probe");
    auto cube = std::make_shared<engine::RenderTexture>(128, 128, 16, engine::RenderTextureFormat::ARGB32);
    cube->set_cube(true);
    engine::GraphicsCapabilities old_device = full;
    old_device.shader_level = 20;
    // Without render textures no format is supported, not even ARGB32, whatever the other flags
    // say.
    old_device.supports_render_textures = false;
    graphics().set_capabilities(old_device);
    EXPECT_EQ(graphics().capabilities().shader_level, 20);
    EXPECT_FALSE(graphics().capabilities().supports(engine::RenderTextureFormat::ARGB32));
    // The refusal is told through the return value and nothing is queued, so a caller that ignores
    // it waits for faces that will not be drawn.
    EXPECT_FALSE(probe.render_to_cubemap(cube, engine::kAllCubeFaces));
    EXPECT_TRUE(graphics().cube_face_requests().empty());
}

TEST_F(RenderingTest, CubeFaceRequestsAreRecordedAndCompleted) {
    Camera& probe = add_camera("probe");
    probe.transform().set_position({1, 2, 3});
    auto cube = std::make_shared<engine::RenderTexture>(64, 64);
    cube->set_cube(true);
    // Faces are passed as a bit mask, so one request can cover several of them; this one asks for
    // two.
    const int first = engine::cube_face_bit(engine::CubeFace::PositiveX) | engine::cube_face_bit(engine::CubeFace::NegativeX);
    ASSERT_TRUE(probe.render_to_cubemap(cube, first));
    // The camera moves before the frame ends. The request has to keep the position it had when
    // asked, (1, 2, 3).
    probe.transform().set_position({9, 9, 9});
    ASSERT_EQ(graphics().cube_face_requests().size(), 1u);
    expect_near(graphics().cube_face_requests()[0].position, {1, 2, 3}, 0.0f, "snapshot of the camera");

    world.frames(1);  // done at the end of the frame
    EXPECT_TRUE(graphics().cube_face_requests().empty());
    // Completed requests are counted once each, while face_renders counts faces: one request here,
    // but two faces drawn.
    EXPECT_EQ(graphics().cube_face_requests_completed(), 1u);
    EXPECT_EQ(cube->rendered_faces(), first);
    EXPECT_EQ(cube->face_renders(), 2u);

    ASSERT_TRUE(probe.render_to_cubemap(cube, engine::cube_face_bit(engine::CubeFace::PositiveY)));
    EXPECT_EQ(graphics().cube_face_requests().size(), 1u) << "waits for the end of the frame";
    world.frames(1);
    EXPECT_TRUE(graphics().cube_face_requests().empty());
    EXPECT_EQ(cube->face_renders(), 3u);
    // Faces add up over requests: drawing +Y later keeps the two earlier bits set.
    EXPECT_EQ(cube->rendered_faces(), first | engine::cube_face_bit(engine::CubeFace::PositiveY));

    graphics().set_global_texture("_ReflectionCube", cube);
    EXPECT_EQ(graphics().global_render_texture("_ReflectionCube"), cube);
    // A global name follows the same rule as a material property: a render texture is not visible
    // through the plain texture getter. Setting null below removes the entry.
    EXPECT_EQ(graphics().global_texture("_ReflectionCube"), nullptr);
    graphics().set_global_texture("_ReflectionCube", std::shared_ptr<engine::RenderTexture>{});
    EXPECT_TRUE(graphics().global_textures().empty());
}

TEST_F(RenderingTest, DebugRaysLastTheirDurationAndAreCounted) {
    world.frames(1);
    // No duration is given, so this ray lasts for a single frame, while the second is kept for 0.5
    // s.
    graphics().draw_debug_ray({0, 0, 0}, {0, 0, 10}, {1, 0, 0, 1});
    graphics().draw_debug_ray({0, 0, 0}, {0, 10, 0}, {0, 1, 0, 1}, 0.5);
    world.frames(1);
    EXPECT_EQ(graphics().debug_rays().size(), 1u) << "a zero-duration ray is gone after one frame";
    world.seconds(0.5);
    EXPECT_TRUE(graphics().debug_rays().empty());
    // Each ray is counted once, however many frames it stayed visible.
    EXPECT_EQ(graphics().debug_rays_drawn(), 2u);
}

// What the window draws besides meshes comes from lists kept as components go live and
// leave, never from a search of the scene.
TEST_F(RenderingTest, DrawnListsFollowAddActivationEnableAndDestroy) {
    // The minimap type is not part of the rendering types the fixture registers.
    engine::register_minimap_types();
    using Listed = std::vector<const engine::Component*>;
    // Each list holds pointers to a different component class. Copying them into pointers to the
    // common base lets one loop compare all the cases.
    auto listed = [](const auto& list) { return Listed(list.begin(), list.end()); };
    const struct {
        const char* kind;
        // The lambdas spell out their return type because a deduced one would drop the reference
        // and try to copy the component.
        std::function<engine::Behaviour&(GameObject&)> add;
        std::function<Listed(const Graphics&)> list;
    } cases[] = {
        {"terrain", [](GameObject& o) -> engine::Behaviour& { return o.add_component<engine::TerrainCollider>(); },
         [&](const Graphics& g) { return listed(g.terrains()); }},
        {"body", [](GameObject& o) -> engine::Behaviour& { return o.add_component<engine::BodyModel>(); },
         [&](const Graphics& g) { return listed(g.bodies()); }},
        {"minimap", [](GameObject& o) -> engine::Behaviour& { return o.add_component<engine::Minimap>(); },
         [&](const Graphics& g) { return listed(g.minimaps()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        GameObject& parent = e.create_object("Parent");
        // Only the first object hangs below the parent. Switching the parent off must therefore
        // remove one entry and leave the second object's in place.
        GameObject& first = e.create_object("First", &parent.transform());
        engine::Behaviour& a = c.add(first);
        engine::Behaviour& b = c.add(e.create_object("Second"));
        EXPECT_EQ(c.list(graphics()), (Listed{&a, &b})) << "listed as added";
        parent.set_active(false);
        EXPECT_EQ(c.list(graphics()), (Listed{&b})) << "an inactive parent takes it off";
        parent.set_active(true);
        EXPECT_EQ(c.list(graphics()), (Listed{&a, &b})) << "back in creation order";
        b.set_enabled(false);
        EXPECT_EQ(c.list(graphics()), (Listed{&a})) << "a disabled component leaves";
        // Takes the child and its component along. The second component still exists but is
        // disabled, so the list is expected to be empty.
        e.destroy(parent);
        world.frames(1);
        EXPECT_TRUE(c.list(graphics()).empty()) << "gone with its destroyed tree by the end of the frame";
        // Clears the leftover object so that it does not carry over into the next case.
        e.destroy(b.game_object());
        world.frames(1);
    }
}

TEST_F(RenderingTest, TerrainEditsMoveItsRevisionAndTheSimulationFollows) {
    GameObject& ground = e.create_object("Ground");
    auto& terrain = ground.add_component<engine::TerrainCollider>();
    // The middle number is the height that a sample of 1 stands for: samples of 0.5 give 0.5 * 4 =
    // 2 and samples of 1 give 4, the heights the rays must hit.
    terrain.size = {10, 4, 10};
    terrain.set_heights(2, {0, 0, 0, 0});
    const std::uint64_t flat = terrain.revision();
    auto height_under = [&](float x, float z) {
        // Has to come before the ray: this is where the physics side catches up with the terrain,
        // and without it the ray could still meet the old shape.
        e.service<engine::Physics>().sync_transforms();
        const auto hit = e.service<engine::Physics>().raycast({x, 10, z}, {0, -1, 0}, 20.0f);
        // A miss gives -1, which none of the expected heights can be mistaken for.
        return hit ? hit->point.y : -1.0f;
    };
    EXPECT_NEAR(height_under(5, 5), 0.0f, 1e-3f);

    // An edit in place counts once it is marked; the sample values are never compared.
    terrain.heights = {0.5f, 0.5f, 0.5f, 0.5f};
    // Writing to heights directly leaves the revision as it was, so code that edits in place must
    // call mark_edited afterwards. set_heights moves the revision by itself.
    EXPECT_EQ(terrain.revision(), flat) << "unmarked";
    terrain.mark_edited();
    EXPECT_GT(terrain.revision(), flat);
    EXPECT_NEAR(height_under(5, 5), 2.0f, 1e-3f) << "the shape is rebuilt for the new revision";
    const std::uint64_t raised = terrain.revision();
    terrain.set_heights(2, {1, 1, 1, 1});
    EXPECT_GT(terrain.revision(), raised);
    EXPECT_NEAR(height_under(5, 5), 4.0f, 1e-3f);
}

TEST_F(RenderingTest, LightsJoinWhileEnabled) {
    GameObject& sun = e.create_object("Sun");
    // The light's direction follows the object's rotation, so a pitch of 90 degrees turns the
    // forward axis straight down.
    sun.transform().set_euler_angles({90, 0, 0});
    auto& light = sun.add_component<engine::Light>();
    light.type = engine::LightType::Directional;
    expect_near(light.direction(), {0, -1, 0}, 1e-5f, "pitched 90 degrees shines down");
    EXPECT_EQ(graphics().lights(), (std::vector<engine::Light*>{&light}));
    light.set_enabled(false);
    EXPECT_TRUE(graphics().lights().empty());
}

}  // namespace
