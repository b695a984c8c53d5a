package {{PACKAGE}};

import net.minecraft.core.particles.ParticleType;
import net.minecraft.core.particles.SimpleParticleType;
import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.EntityType;
«¦import net.minecraft.world.entity.EntitySpawnReason;»
import net.minecraft.world.entity.LivingEntity;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.tick.EntityTickEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    private static final String MORPHED = "{{NAME}}_morphed";

    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onEntityTick(EntityTickEvent.Post event) {
        if (!(event.getEntity() instanceof LivingEntity living) || !living.isAlive() || !(living.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(living.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        // A new form of the same type must not transform again.
        if (@getBoolean(living.getPersistentData(), MORPHED)) {
            return;
        }
        if (living.getHealth() > living.getMaxHealth() * {{TRIGGERHEALTHPERCENT}} / 100.0) {
            return;
        }
        ResourceLocation formKey = ResourceLocation.tryParse({{TARGETFORM}});
        if (formKey == null || !BuiltInRegistries.ENTITY_TYPE.containsKey(formKey)) {
            return;
        }
        EntityType<?> formType = @regGet(BuiltInRegistries.ENTITY_TYPE, formKey);
        Entity form = @create(formType, serverLevel);
        if (form == null) {
            return;
        }
        @place(form, living.getX(), living.getY(), living.getZ(), living.getYRot(), living.getXRot());
        form.getPersistentData().putBoolean(MORPHED, true);
        if (living.hasCustomName()) {
            form.setCustomName(living.getCustomName());
        }
        ResourceLocation particleKey = ResourceLocation.tryParse({{PARTICLE}});
        ParticleType<?> particle = particleKey == null ? null : @regGet(BuiltInRegistries.PARTICLE_TYPE, particleKey);
        if (particle instanceof SimpleParticleType simple) {
            serverLevel.sendParticles(simple, living.getX(), living.getY() + living.getBbHeight() / 2.0, living.getZ(), 30, 0.6, 0.8, 0.6, 0.1);
        }
        living.discard();
        serverLevel.addFreshEntity(form);
    }
}
