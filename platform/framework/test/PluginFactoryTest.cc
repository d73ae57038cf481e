/*
 * Tests a plugin factory with a small class hierarchy registered at file scope under the category
 * TestShapeFactory. Objects are created by name, with the parameter set handed on to the
 * constructor, and the factory itself is reached through one shared instance. The tests cover
 * creation, the error for an unknown name and access from several threads.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/framework/Exception.h"
#include "platform/framework/ParameterSet.h"
#include "platform/framework/PluginFactory.h"
#include "platform/testing/ExpectThrow.h"

namespace {
  struct Shape {
    virtual ~Shape() = default;
    virtual double area() const = 0;
  };
  struct Square : Shape {
    explicit Square(const edm::ParameterSet& p) : side(p.getParameter<double>("side")) {}
    double area() const override { return side * side; }
    double side;
  };
  struct Unit : Shape {
    explicit Unit(const edm::ParameterSet&) {}
    double area() const override { return 1; }
  };
}  // namespace

using ShapeFactory = edmplugin::PluginFactory<Shape*(const edm::ParameterSet&)>;
EDM_DECLARE_PLUGIN_FACTORY(ShapeFactory);
EDM_DEFINE_PLUGIN_FACTORY(ShapeFactory, "TestShapeFactory");
EDM_REGISTER_PLUGIN(ShapeFactory, Square, "Square");
EDM_REGISTER_PLUGIN(ShapeFactory, Unit, "Unit");

TEST(PluginFactory, CreatesByRegisteredName) {
  edm::ParameterSet p;
  p.addParameter<double>("side", 3);
  auto s = ShapeFactory::get()->create("Square", p);
  EXPECT_DOUBLE_EQ(s->area(), 9);
  // An unknown name gives null here, while create() throws for the same name in the next test.
  EXPECT_EQ(ShapeFactory::get()->tryToCreate("Circle", p), nullptr);
  EXPECT_EQ(ShapeFactory::get()->category(), "TestShapeFactory");
  EXPECT_EQ(edmplugin::PluginManager::get().factory("TestShapeFactory"), ShapeFactory::get());
}

TEST(PluginFactory, UnknownNameNamesCategoryAndRegisteredNames) {
  edm::ParameterSet p;
  EXPECT_THROW_CATEGORY(ShapeFactory::get()->create("Circle", p), "PluginNotFound", "'Circle'", "TestShapeFactory",
                        "Square", "Unit");
}

TEST(PluginFactory, SingletonIsSharedAcrossThreads) {
  std::vector<ShapeFactory*> seen(8);
  std::vector<std::thread> threads;
  // The index is captured by value because the loop goes on changing it. The vector already has
  // its 8 elements, so each thread writes its own one and nothing is reallocated.
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([&, i] { seen[i] = ShapeFactory::get(); });
  for (auto& t : threads)
    t.join();
  for (auto* f : seen)
    EXPECT_EQ(f, ShapeFactory::get());
}
