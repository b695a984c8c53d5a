package {{PACKAGE}};

import net.minecraft.core.registries.BuiltInRegistries;
import net.minecraft.resources.ResourceLocation;
import net.minecraft.server.level.ServerLevel;
import net.minecraft.world.entity.Entity;
import net.minecraft.world.entity.EntityType;
«¦import net.minecraft.world.entity.EntitySpawnReason;»
import net.minecraft.world.entity.LivingEntity;
import net.minecraft.world.entity.Mob;
import net.neoforged.bus.api.SubscribeEvent;
import net.neoforged.fml.common.EventBusSubscriber;
import net.neoforged.neoforge.event.entity.living.LivingDeathEvent;

@EventBusSubscriber(modid = "{{MODID}}")
public class {{NAME}} {
    // required entry point, code_procedure calls it
    public static void execute() {
    }

    @SubscribeEvent
    public static void onDeath(LivingDeathEvent event) {
        LivingEntity parent = event.getEntity();
        if (!(parent.level() instanceof ServerLevel serverLevel)) {
            return;
        }
        if (!BuiltInRegistries.ENTITY_TYPE.getKey(parent.getType()).toString().equals({{ENTITY}})) {
            return;
        }
        if (parent.getRandom().nextInt(100) >= {{CHANCE}}) {
            return;
        }
        ResourceLocation childKey = ResourceLocation.tryParse({{CHILD}});
        if (childKey == null || !BuiltInRegistries.ENTITY_TYPE.containsKey(childKey)) {
            return;
        }
        EntityType<?> childType = @regGet(BuiltInRegistries.ENTITY_TYPE, childKey);
        int count = {{COUNT}};
        for (int i = 0; i < count; i++) {
            Entity child = @create(childType, serverLevel);
            if (child == null) {
                return;
            }
            double dx = (parent.getRandom().nextDouble() - 0.5) * 1.2;
            double dz = (parent.getRandom().nextDouble() - 0.5) * 1.2;
            @place(child, parent.getX() + dx, parent.getY() + 0.2, parent.getZ() + dz, parent.getRandom().nextFloat() * 360.0F, 0.0F);
            if (child instanceof Mob mob) {
                mob.setBaby(true);
            }
            serverLevel.addFreshEntity(child);
        }
    }
}
